#include "Library/tunnel/ExtensionTestBridge.h"

#include "Library/tunnel/TailscaleCodec.h"

namespace kelvra {

void ExtensionTestBridge::post(const QString& name, const QJsonObject& data)
{
    QPointer<TunnelSocket> socket = m_socket;
    if (!socket) {
        return;
    }
    const QJsonObject message = TunnelProtocol::event(name, data);
    QMetaObject::invokeMethod(
        socket.data(), [socket, message] {
            if (socket && socket->isOpen()) {
                socket->send(message);
            }
        },
        Qt::QueuedConnection);
}

void ExtensionTailscaleStatusBridge::onStatusUpdate(const ZovavuTailscaleStatusUpdate& update)
{
    post(TailscaleCodec::statusEvent, TailscaleCodec::encode(update));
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
