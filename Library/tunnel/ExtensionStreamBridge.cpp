/*
 * Forwards stream callbacks as named JSON events to one TunnelSocket. Each callback packs its
 * arguments into an object, with TunnelCodec for the structured types, and hands it to post(),
 * which queues the sending on the socket's thread. Nothing is returned to the caller, so a lost
 * socket or a dropped report does not disturb the stream.
 */
#include "Library/tunnel/ExtensionStreamBridge.h"

#include "Library/core/SystemLog.h"
#include "Library/tunnel/TunnelCodec.h"

namespace kelvra {
namespace {
const SystemLog kExtensionStreamBridgeLog("ExtensionStreamBridge");
}

void ExtensionStreamBridge::post(const QString& name, const QJsonObject& data)
{
    // The copy is captured by the queued call too, so the socket is checked now and once more when
    // the call runs.
    QPointer<TunnelSocket> socket = m_socket;
    if (!socket) {
        return;
    }
    const QJsonObject message = TunnelProtocol::event(name, data);
    // Queued even when the caller is on the socket's own thread, so a callback does not wait for
    // the sending.
    QMetaObject::invokeMethod(
        socket.data(), [socket, message, name] {
            // A report beyond the frame limit (a configuration with tens of thousands of
            // outbounds) is dropped, and the stream goes on with the next.
            if (socket && !socket->send(message) && socket->isOpen()) {
                // Only an open socket that refuses the message is worth a warning; a closed one
                // drops it silently.
                kExtensionStreamBridgeLog.warning(QStringLiteral("dropped a \"%1\" report too large to send").arg(name));
            }
        },
        Qt::QueuedConnection);
}

void ExtensionStreamBridge::connected() { post(QStringLiteral("connected"), {}); }
void ExtensionStreamBridge::disconnected(const QString& message) { post(QStringLiteral("disconnected"), { { "message", message } }); }
void ExtensionStreamBridge::setDefaultLogLevel(int level) { post(QStringLiteral("logs.level"), { { "level", level } }); }
void ExtensionStreamBridge::clearLogs() { post(QStringLiteral("logs.clear"), {}); }
void ExtensionStreamBridge::writeLogs(const QList<ZovavuLogEntry>& entries)
{
    // The encoded list is wrapped under a key because event data is a JSON object.
    post(QStringLiteral("logs"), { { "entries", TunnelCodec::encode(entries) } });
}
void ExtensionStreamBridge::writeStatus(const ZovavuStatusMessage& message) { post(QStringLiteral("status"), TunnelCodec::encode(message)); }
void ExtensionStreamBridge::writeGroups(const QList<ZovavuOutboundGroup>& groups)
{
    post(QStringLiteral("groups"), { { "groups", TunnelCodec::encode(groups) } });
}
void ExtensionStreamBridge::initializeClashMode(const QStringList& modes, const QString& currentMode)
{
    post(QStringLiteral("clashMode.initialize"), { { "modes", QJsonArray::fromStringList(modes) }, { "current", currentMode } });
}
void ExtensionStreamBridge::updateClashMode(const QString& mode) { post(QStringLiteral("clashMode.update"), { { "mode", mode } }); }
void ExtensionStreamBridge::writeConnectionEvents(const ZovavuConnectionEvents& events)
{
    post(QStringLiteral("connections"), TunnelCodec::encode(events));
}
void ExtensionStreamBridge::writeOutbounds(const QList<ZovavuOutboundGroupItem>& outbounds)
{
    post(QStringLiteral("outbounds"), { { "outbounds", TunnelCodec::encode(outbounds) } });
}

} // namespace kelvra
