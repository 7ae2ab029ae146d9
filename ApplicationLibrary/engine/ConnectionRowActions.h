#pragma once
// What the connections page's rows ask of the engine the page's client follows: closing one
// connection. A
// failure becomes the alert "close connection", apart from the list's own alert.

#include "ApplicationLibrary/foundation/BaseViewModel.h"

#include <QPointer>
#include <QString>

namespace kelvra {

class CommandClient;

class ConnectionRowActions : public BaseViewModel {
    Q_OBJECT

public:
    // The action of the close alert's title.
    static inline const QString closeAction = QStringLiteral("close connection");

    explicit ConnectionRowActions(CommandClient* client, QObject* parent = nullptr);

    void closeConnection(const QString& id);

private:
    QPointer<CommandClient> m_client;
};

} // namespace kelvra
