/*
 * Turns the callbacks of an SSH connection into protocol events on one tunnel socket. Each
 * callback encodes its data and hands it to post(), which queues the send on the socket's thread.
 * For output, the queued step also reports the socket's backlog to the connection given to
 * attach().
 */
#include "Library/tunnel/host/ExtensionTailscaleSSHBridge.h"

#include "Library/engine/ssh/ZovavuTailscaleSSHConnection.h"
#include "Library/tunnel/TailscaleSSHCodec.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelSocket.h"

namespace kelvra {

static_assert(ZovavuTailscaleSSHConnection::kMaxOutputChunk <= TailscaleSSHCodec::kMaxOutputChunk,
    "one output report must fit one output event");

// Fills the holder that queued sends share, so even one posted earlier finds the connection if it
// runs after this.
void ExtensionTailscaleSSHBridge::attach(const std::shared_ptr<ZovavuTailscaleSSHConnection>& connection) { *m_connection = connection; }

void ExtensionTailscaleSSHBridge::post(const QString& name, const QJsonObject& data, qint64 outputBytes)
{
    QPointer<TunnelSocket> socket = m_socket;
    if (!socket) {
        return;
    }
    const QJsonObject message = TunnelProtocol::event(name, data);
    // The lambda captures the holder, not the bridge, so it can outlive the bridge. Queued events
    // keep their posting order.
    QMetaObject::invokeMethod(
        socket.data(), [holder = m_connection, socket, message, outputBytes] {
            // The socket may have closed or gone while the call was queued; the event is then
            // dropped.
            if (!socket || !socket->isOpen()) {
                return;
            }
            socket->send(message);
            if (outputBytes > 0) {
                if (const auto connection = holder->lock()) {
                    // Called after send(), so the backlog includes this message.
                    connection->reportUnsent(outputBytes, socket->bytesToWrite());
                }
            }
        },
        Qt::QueuedConnection);
}

void ExtensionTailscaleSSHBridge::onReady() { post(TailscaleSSHCodec::readyEvent, {}); }

void ExtensionTailscaleSSHBridge::onOutput(const QByteArray& bytes)
{
    // Passes the raw byte count, not the encoded size.
    post(TailscaleSSHCodec::outputEvent, TailscaleSSHCodec::bytesData(bytes), bytes.size());
}

void ExtensionTailscaleSSHBridge::onAuthBanner(const std::optional<QString>& banner)
{
    // A missing banner is sent as an empty one.
    post(TailscaleSSHCodec::bannerEvent, TailscaleSSHCodec::bannerData(banner.value_or(QString())));
}

void ExtensionTailscaleSSHBridge::onExit(qint32 exitCode, const std::optional<QString>& signal, const std::optional<QString>& errorMessage)
{
    post(TailscaleSSHCodec::exitEvent, TailscaleSSHCodec::exitData(exitCode, signal, errorMessage));
}

void ExtensionTailscaleSSHBridge::onError(const std::optional<QString>& message)
{
    post(TailscaleSSHCodec::errorEvent, TailscaleSSHCodec::errorData(message));
}

} // namespace kelvra
