/*
 * Passes a test's reports from the thread they arrive on to an outbox that works on the socket's
 * thread. The handler overrides encode a report and call post, postSeries or postFailure, which
 * wrap the matching outbox call in a lambda that onSocketThread queues. A bridge made with a null
 * socket has no outbox and drops its reports.
 */
#include "Library/tunnel/ExtensionTestBridge.h"

#include "Library/tunnel/TailscaleStatusParts.h"

namespace kelvra {

ExtensionTestBridge::ExtensionTestBridge(TunnelSocket* socket, const QString& errorEvent)
    : m_outbox(socket ? new ExtensionEventOutbox(socket, errorEvent) : nullptr)
{
}

ExtensionTestBridge::~ExtensionTestBridge()
{
    // Reports still posted find it gone; a new stream on the socket has its own.
    if (m_outbox) {
        // deleteLater leaves the deletion to the event loop of the outbox's thread, whichever
        // thread destroys the bridge.
        m_outbox->deleteLater();
    }
}

template <typename Call>
void ExtensionTestBridge::onSocketThread(Call call)
{
    QPointer<ExtensionEventOutbox> outbox = m_outbox;
    if (!outbox) {
        return;
    }
    // Queued even when called on the socket's own thread, so reports run in the order they were
    // posted. The lambda tests the pointer again because the outbox can go between posting and
    // running.
    QMetaObject::invokeMethod(
        outbox.data(), [outbox, call = std::move(call)] {
            if (outbox) {
                call(*outbox);
            }
        },
        Qt::QueuedConnection);
}

void ExtensionTestBridge::post(const QString& name, const QJsonObject& data)
{
    // Name and data are captured by value, as the caller's references may no longer be valid when
    // the queued call runs.
    onSocketThread([name, data](ExtensionEventOutbox& outbox) { outbox.send(name, data); });
}

void ExtensionTestBridge::postSeries(const QString& name, const QList<QJsonObject>& data)
{
    onSocketThread([name, data](ExtensionEventOutbox& outbox) { outbox.sendSeries(name, data); });
}

void ExtensionTestBridge::postFailure(const QString& description)
{
    onSocketThread([description](ExtensionEventOutbox& outbox) { outbox.fail(description); });
}

void ExtensionTailscaleStatusBridge::onStatusUpdate(const ZovavuTailscaleStatusUpdate& update)
{
    if (const std::optional<QList<QJsonObject>> parts = TailscaleStatusParts::split(update)) {
        postSeries(TailscaleCodec::statusEvent, *parts);
        return;
    }
    // Without parts to send, the peers are counted over all endpoints and groups for the error
    // text: groups of 3 and 4 peers report 7.
    qsizetype peers = 0;
    for (const ZovavuTailscaleEndpointStatus& endpoint : update.endpoints) {
        for (const ZovavuTailscaleUserGroup& group : endpoint.userGroups) {
            peers += group.peers.size();
        }
    }
    postFailure(QStringLiteral("The Tailscale status is too large to send: %1 peers.").arg(peers));
}

void ExtensionTailscaleStatusBridge::onError(const std::optional<QString>& message)
{
    post(TailscaleCodec::errorEvent, ToolTestCodec::encodeError(message));
}

void ExtensionTailscalePingBridge::onPingResult(const ZovavuTailscalePingResult& result)
{
    post(TailscaleCodec::pingResultEvent, TailscaleCodec::encode(result));
}

void ExtensionTailscalePingBridge::onError(const std::optional<QString>& message)
{
    post(TailscaleCodec::pingErrorEvent, ToolTestCodec::encodeError(message));
}

} // namespace kelvra
