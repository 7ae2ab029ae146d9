#pragma once
// Carries the reports of a test that kelvra-system runs for one connection back to it: the
// test calls its handler on its own thread, and every report is re-posted to the socket's
// (main) thread, where the stream's outbox (ExtensionEventOutbox.h) sends it as events of the
// tunnel protocol. A report that cannot be sent ends that stream alone, with its error event.
// A bridge is made on the socket's thread.

#include "Library/engine/ZovavuTailscale.h"
#include "Library/tunnel/ExtensionEventOutbox.h"
#include "Library/tunnel/TailscaleCodec.h"
#include "Library/tunnel/ToolTestCodec.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QPointer>

namespace kelvra {

class ExtensionTestBridge {
protected:
    ExtensionTestBridge(TunnelSocket* socket, const QString& errorEvent);
    ~ExtensionTestBridge();
    ExtensionTestBridge(const ExtensionTestBridge&) = delete;
    ExtensionTestBridge& operator=(const ExtensionTestBridge&) = delete;

    void post(const QString& name, const QJsonObject& data);
    void postSeries(const QString& name, const QList<QJsonObject>& data);
    // Ends the stream with its error event and `description`.
    void postFailure(const QString& description);

private:
    template <typename Call>
    void onSocketThread(Call call);

    QPointer<ExtensionEventOutbox> m_outbox;
};

// A tool test's reports, as its codec (ToolTestCodec.h) encodes them.
template <typename Codec>
class ExtensionToolTestBridge : public ExtensionTestBridge, public Codec::Handler {
public:
    explicit ExtensionToolTestBridge(TunnelSocket* socket) : ExtensionTestBridge(socket, Codec::errorEvent) {}

    void onProgress(const typename Codec::Handler::ProgressType& progress) override { post(Codec::progressEvent, Codec::encode(progress)); }
    void onResult(const typename Codec::Handler::ResultType& result) override { post(Codec::resultEvent, Codec::encode(result)); }
    void onError(const std::optional<QString>& message) override { post(Codec::errorEvent, ToolTestCodec::encodeError(message)); }
};

using ExtensionNetworkQualityBridge = ExtensionToolTestBridge<NetworkQualityCodec>;
using ExtensionSTUNBridge = ExtensionToolTestBridge<STUNTestCodec>;

class ExtensionTailscaleStatusBridge : public ExtensionTestBridge, public ZovavuTailscaleStatusHandler {
public:
    explicit ExtensionTailscaleStatusBridge(TunnelSocket* socket) : ExtensionTestBridge(socket, TailscaleCodec::errorEvent) {}

    void onStatusUpdate(const ZovavuTailscaleStatusUpdate& update) override;
    void onError(const std::optional<QString>& message) override;
};

class ExtensionTailscalePingBridge : public ExtensionTestBridge, public ZovavuTailscalePingHandler {
public:
    explicit ExtensionTailscalePingBridge(TunnelSocket* socket) : ExtensionTestBridge(socket, TailscaleCodec::pingErrorEvent) {}

    void onPingResult(const ZovavuTailscalePingResult& result) override;
    void onError(const std::optional<QString>& message) override;
};

} // namespace kelvra
