#pragma once
// The request behind a share button: each press asks the owner for the file to share, and
// the file comes as `ready`. Each press makes its own request; a request that fails sets the
// owner's alert ("prepare share file" with the error), a cancelled one nothing, and a
// request that ends after this object went is dropped.

#include "Library/core/AlertState.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>

namespace kelvra {

// Produces the file to share; called once per press.
using ShareItemURL = std::function<QCoro::Task<QUrl>()>;
// The owner's alert slot.
using AlertSink = std::function<void(AlertState)>;

class ShareItemRequest : public QObject {
    Q_OBJECT

public:
    ShareItemRequest(ShareItemURL itemURL, AlertSink alert, QObject* parent = nullptr);

    // Starts one request.
    void request();

Q_SIGNALS:
    void ready(const QUrl& url);

private:
    QCoro::Task<void> run(ShareItemURL itemURL, AlertSink alert);

    ShareItemURL m_itemURL;
    AlertSink m_alert;
};

} // namespace kelvra
