#pragma once
// What the connections page's rows ask of the controlled engine: closing one connection. A
// failure becomes the alert "close connection", apart from the list's own alert.

#include "ApplicationLibrary/foundation/BaseViewModel.h"

#include <QString>

namespace kelvra {

class ConnectionRowActions : public BaseViewModel {
    Q_OBJECT

public:
    // The action of the close alert's title.
    static inline const QString closeAction = QStringLiteral("close connection");

    explicit ConnectionRowActions(QObject* parent = nullptr);

    void closeConnection(const QString& id);
};

} // namespace kelvra
