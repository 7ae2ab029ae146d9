#pragma once
// Carries the reports of one SSH session that kelvra-system runs back to the connection that
// started it: the session calls it on its own thread, and every report is re-posted to the
// socket's (main) thread as a "tailscale.ssh.*" event. Output that reached the socket is
// reported back to the session with what the socket still holds, so the session reads no
// faster than the connection's peer takes it.

#include "Library/engine/ZovavuTailscale.h"

#include <QJsonObject>
#include <QPointer>

#include <memory>

namespace kelvra {

class TunnelSocket;
class ZovavuTailscaleSSHConnection;

class ExtensionTailscaleSSHBridge : public ZovavuTailscaleSSHHandler {
public:
    explicit ExtensionTailscaleSSHBridge(TunnelSocket* socket) : m_socket(socket) {}

    // The session whose output this bridge carries; main thread, before events arrive there.
    void attach(const std::shared_ptr<ZovavuTailscaleSSHConnection>& connection);

    void onReady() override;
    void onOutput(const QByteArray& bytes) override;
    void onAuthBanner(const std::optional<QString>& banner) override;
    void onExit(qint32 exitCode, const std::optional<QString>& signal, const std::optional<QString>& errorMessage) override;
    void onError(const std::optional<QString>& message) override;

private:
    void post(const QString& name, const QJsonObject& data, qint64 outputBytes = 0);

    QPointer<TunnelSocket> m_socket;
    // Read and written on the main thread only; shared with the queued reports, which may
    // outlive the bridge.
    std::shared_ptr<std::weak_ptr<ZovavuTailscaleSSHConnection>> m_connection = std::make_shared<std::weak_ptr<ZovavuTailscaleSSHConnection>>();
};

} // namespace kelvra
