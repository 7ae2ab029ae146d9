#pragma once
// Carries the reports of a test that kelvra-system runs for one connection back to it: the
// test calls this handler on its own thread, and every report is re-posted to the socket's
// (main) thread as an event of the tunnel protocol.

#include "Library/engine/ZovavuNetworkQualityTest.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QPointer>

namespace kelvra {

class ExtensionTestBridge : public ZovavuNetworkQualityTestHandler {
public:
    explicit ExtensionTestBridge(TunnelSocket* socket) : m_socket(socket) {}

    void onProgress(const ZovavuNetworkQualityProgress& progress) override;
    void onResult(const ZovavuNetworkQualityResult& result) override;
    void onError(const std::optional<QString>& message) override;

private:
    void post(const QString& name, const QJsonObject& data);

    QPointer<TunnelSocket> m_socket;
};

} // namespace kelvra
