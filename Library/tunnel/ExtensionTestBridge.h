#pragma once
// Carries the reports of a test that kelvra-system runs for one connection back to it: the
// test calls its handler on its own thread, and every report is re-posted to the socket's
// (main) thread as an event of the tunnel protocol.

#include "Library/engine/ZovavuTailscale.h"
#include "Library/tunnel/ToolTestCodec.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QPointer>

namespace kelvra {

class ExtensionTestBridge {
protected:
    explicit ExtensionTestBridge(TunnelSocket* socket) : m_socket(socket) {}
    void post(const QString& name, const QJsonObject& data);

private:
    QPointer<TunnelSocket> m_socket;
};

// A tool test's reports, as its codec (ToolTestCodec.h) encodes them.
template <typename Codec>
class ExtensionToolTestBridge : public ExtensionTestBridge, public Codec::Handler {
public:
    explicit ExtensionToolTestBridge(TunnelSocket* socket) : ExtensionTestBridge(socket) {}

    void onProgress(const typename Codec::Handler::ProgressType& progress) override { post(Codec::progressEvent, Codec::encode(progress)); }
    void onResult(const typename Codec::Handler::ResultType& result) override { post(Codec::resultEvent, Codec::encode(result)); }
    void onError(const std::optional<QString>& message) override { post(Codec::errorEvent, ToolTestCodec::encodeError(message)); }
};

using ExtensionNetworkQualityBridge = ExtensionToolTestBridge<NetworkQualityCodec>;
using ExtensionSTUNBridge = ExtensionToolTestBridge<STUNTestCodec>;

class ExtensionTailscaleStatusBridge : public ExtensionTestBridge, public ZovavuTailscaleStatusHandler {
public:
    explicit ExtensionTailscaleStatusBridge(TunnelSocket* socket) : ExtensionTestBridge(socket) {}

    void onStatusUpdate(const ZovavuTailscaleStatusUpdate& update) override;
    void onError(const std::optional<QString>& message) override;
};

class ExtensionTailscalePingBridge : public ExtensionTestBridge, public ZovavuTailscalePingHandler {
public:
    explicit ExtensionTailscalePingBridge(TunnelSocket* socket) : ExtensionTestBridge(socket) {}

    void onPingResult(const ZovavuTailscalePingResult& result) override;
    void onError(const std::optional<QString>& message) override;
};

} // namespace kelvra
