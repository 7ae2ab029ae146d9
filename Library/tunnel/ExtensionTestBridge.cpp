#include "Library/tunnel/ExtensionTestBridge.h"

#include "Library/tunnel/NetworkQualityCodec.h"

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

void ExtensionTestBridge::onProgress(const ZovavuNetworkQualityProgress& progress)
{
    post(NetworkQualityCodec::progressEvent, NetworkQualityCodec::encode(progress));
}

void ExtensionTestBridge::onResult(const ZovavuNetworkQualityResult& result)
{
    post(NetworkQualityCodec::resultEvent, NetworkQualityCodec::encode(result));
}

void ExtensionTestBridge::onError(const std::optional<QString>& message)
{
    post(NetworkQualityCodec::errorEvent, NetworkQualityCodec::encodeError(message));
}

} // namespace kelvra
