#pragma once
// Carries the reports of a test that kelvra-system runs for one connection back to it: the
// test calls its handler on its own thread, and every report is re-posted to the socket's
// (main) thread as an event of the tunnel protocol.

#include "Library/engine/ZovavuNetworkQualityTest.h"
#include "Library/engine/ZovavuSTUNTest.h"
#include "Library/engine/ZovavuTailscale.h"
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

class ExtensionNetworkQualityBridge : public ExtensionTestBridge, public ZovavuNetworkQualityTestHandler {
public:
    explicit ExtensionNetworkQualityBridge(TunnelSocket* socket) : ExtensionTestBridge(socket) {}

    void onProgress(const ZovavuNetworkQualityProgress& progress) override;
    void onResult(const ZovavuNetworkQualityResult& result) override;
    void onError(const std::optional<QString>& message) override;
};

class ExtensionSTUNBridge : public ExtensionTestBridge, public ZovavuSTUNTestHandler {
public:
    explicit ExtensionSTUNBridge(TunnelSocket* socket) : ExtensionTestBridge(socket) {}

    void onProgress(const ZovavuSTUNTestProgress& progress) override;
    void onResult(const ZovavuSTUNTestResult& result) override;
    void onError(const std::optional<QString>& message) override;
};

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
