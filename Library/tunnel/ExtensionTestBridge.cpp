#include "Library/tunnel/ExtensionTestBridge.h"

#include "Library/tunnel/NetworkQualityCodec.h"
#include "Library/tunnel/STUNTestCodec.h"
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

void ExtensionNetworkQualityBridge::onProgress(const ZovavuNetworkQualityProgress& progress)
{
    post(NetworkQualityCodec::progressEvent, NetworkQualityCodec::encode(progress));
}

void ExtensionNetworkQualityBridge::onResult(const ZovavuNetworkQualityResult& result)
{
    post(NetworkQualityCodec::resultEvent, NetworkQualityCodec::encode(result));
}

void ExtensionNetworkQualityBridge::onError(const std::optional<QString>& message)
{
    post(NetworkQualityCodec::errorEvent, NetworkQualityCodec::encodeError(message));
}

void ExtensionSTUNBridge::onProgress(const ZovavuSTUNTestProgress& progress)
{
    post(STUNTestCodec::progressEvent, STUNTestCodec::encode(progress));
}

void ExtensionSTUNBridge::onResult(const ZovavuSTUNTestResult& result) { post(STUNTestCodec::resultEvent, STUNTestCodec::encode(result)); }

void ExtensionSTUNBridge::onError(const std::optional<QString>& message)
{
    post(STUNTestCodec::errorEvent, NetworkQualityCodec::encodeError(message));
}

void ExtensionTailscaleStatusBridge::onStatusUpdate(const ZovavuTailscaleStatusUpdate& update)
{
    post(TailscaleCodec::statusEvent, TailscaleCodec::encode(update));
}

void ExtensionTailscaleStatusBridge::onError(const std::optional<QString>& message)
{
    post(TailscaleCodec::errorEvent, NetworkQualityCodec::encodeError(message));
}

void ExtensionTailscalePingBridge::onPingResult(const ZovavuTailscalePingResult& result)
{
    post(TailscaleCodec::pingResultEvent, TailscaleCodec::encode(result));
}

void ExtensionTailscalePingBridge::onError(const std::optional<QString>& message)
{
    post(TailscaleCodec::pingErrorEvent, NetworkQualityCodec::encodeError(message));
}

} // namespace kelvra
