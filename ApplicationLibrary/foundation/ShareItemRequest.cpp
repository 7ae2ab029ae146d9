#include "ApplicationLibrary/foundation/ShareItemRequest.h"

#include "Library/core/CancelledError.h"

#include <QPointer>

namespace kelvra {

ShareItemRequest::ShareItemRequest(ShareItemURL itemURL, AlertSink alert, QObject* parent)
    : QObject(parent), m_itemURL(std::move(itemURL)), m_alert(std::move(alert))
{
}

void ShareItemRequest::request()
{
    if (m_itemURL) {
        run(m_itemURL, m_alert);
    }
}

// The request and the alert slot are copies: the task outlives a press, and maybe the button.
QCoro::Task<void> ShareItemRequest::run(ShareItemURL itemURL, AlertSink alert)
{
    QPointer<ShareItemRequest> self(this);
    std::exception_ptr failure;
    QUrl url;
    try {
        url = co_await itemURL();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        if (!isCancellation(failure) && alert) {
            alert(AlertState(QStringLiteral("prepare share file"), failure));
        }
        co_return;
    }
    Q_EMIT ready(url);
}

} // namespace kelvra
