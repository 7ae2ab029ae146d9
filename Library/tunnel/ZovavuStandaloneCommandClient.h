#pragma once
// One-shot commands to the engine running in kelvra-system. Each command returns when the
// engine has handled it, or throws (its error, or TunnelError when the host cannot be
// reached or does not answer in time). Main thread; nothing blocks.

#include "Library/engine/ZovavuCommand.h"
#include "Library/engine/ZovavuDeprecatedNote.h"
#include "Library/engine/ZovavuNetworkQualityTest.h"
#include "Library/engine/ZovavuSTUNTest.h"
#include "Library/engine/ZovavuSystemProxyStatus.h"
#include "Library/engine/ZovavuTailscale.h"
#include "Library/tunnel/ZovavuTailscaleSSHSession.h"
#include "Library/tunnel/ZovavuTestSession.h"
#include "Library/storage/RemoteServer.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>
#include <optional>

namespace kelvra {

class ZovavuStandaloneCommandClient {
public:
    // A client of this device's engine, or of the remote engine `remote`.
    explicit ZovavuStandaloneCommandClient(std::optional<RemoteServer> remote = std::nullopt) : m_remote(std::move(remote)) {}

    const std::optional<RemoteServer>& remote() const { return m_remote; }

    QCoro::Task<void> selectOutbound(QString groupTag, QString outboundTag);
    QCoro::Task<void> setGroupExpand(QString groupTag, bool expand);
    QCoro::Task<void> urlTest(QString groupTag);
    QCoro::Task<void> closeConnections();
    QCoro::Task<void> closeConnection(QString connectionID);
    QCoro::Task<void> setClashMode(QString mode);
    QCoro::Task<ZovavuSystemProxyStatus> getSystemProxyStatus();
    QCoro::Task<void> setSystemProxyEnabled(bool enabled);
    QCoro::Task<void> clearLogs();
    QCoro::Task<void> setDefaultLogLevel(int level);
    QCoro::Task<QList<ZovavuDeprecatedNote>> getDeprecatedNotes();
    // Starts the network-quality test inside the host, through the outbound `outboundTag`
    // (empty: the default). Returns once the host runs it; the handler then gets its reports
    // on this thread, and a host that goes away first ends it with an error.
    QCoro::Task<std::shared_ptr<ZovavuNetworkQualityTestSession>> startNetworkQualityTest(QString configURL, QString outboundTag,
        bool serial, qint32 maxRuntimeSeconds, bool http3, std::shared_ptr<ZovavuNetworkQualityTestHandler> handler);
    // Starts the STUN test inside the host, through `outboundTag` as above.
    QCoro::Task<std::shared_ptr<ZovavuSTUNTestSession>> startSTUNTest(QString server, QString outboundTag,
        std::shared_ptr<ZovavuSTUNTestHandler> handler);
    // The running configuration's Tailscale endpoints: snapshots for `handler` on this thread
    // until the subscription is closed; a host that goes away ends it with onError(none).
    QCoro::Task<std::shared_ptr<ZovavuTailscaleStatusSubscription>> subscribeTailscaleStatus(
        std::shared_ptr<ZovavuTailscaleStatusHandler> handler);
    // The empty stable ID turns the exit node off.
    QCoro::Task<void> setTailscaleExitNode(QString endpointTag, QString stableID);
    QCoro::Task<void> tailscaleLogout(QString endpointTag);
    // A ping of `peerIP` a second until the session is closed.
    QCoro::Task<std::shared_ptr<ZovavuTailscalePingSession>> startTailscalePing(QString endpointTag, QString peerIP,
        std::shared_ptr<ZovavuTailscalePingHandler> handler);
    // Starts an SSH session to a Tailscale peer inside the host. Returns once the host has
    // taken it (a refusal throws, with the host's text); `handler` then gets its banners,
    // readiness, output and end on this thread, and a host that goes away first ends it with
    // onError(none). disconnect() closes every session started here.
    QCoro::Task<std::shared_ptr<ZovavuTailscaleSSHSession>> startTailscaleSSHSession(ZovavuTailscaleSSHOptions options,
        std::shared_ptr<ZovavuTailscaleSSHHandler> handler);
    void disconnect();
    // When the engine service started, in ms since 1970; 0 or less when unknown.
    QCoro::Task<qint64> getStartedAt();
    // The engine writes a memory report now.
    QCoro::Task<void> triggerOOMReport();
#ifdef KELVRA_CRASH_TRIGGERS
    // The host writes a crash report and crashes.
    QCoro::Task<void> triggerGoCrash();
    QCoro::Task<void> triggerNativeCrash();
#endif

private:
    QCoro::Task<QJsonObject> command(const char* name, QJsonObject params = {});
    QCoro::Task<QJsonObject> command(ZovavuCommands::Name name, QJsonObject params = {});
    QCoro::Task<QJsonObject> call(QString method, QJsonObject params);
    // A stream of events on a connection of its own to `host` (none: this device's) for a
    // test, a subscription or a ping. The tests always run on this device.
    static QCoro::Task<std::shared_ptr<ZovavuTestSession>> startSession(std::optional<RemoteServer> host, QString method, QJsonObject params,
        ZovavuTestSession::Deliver deliver, ZovavuTestSession::Lost lost);
    // A tool test's session: its events go to `handler` through the test's codec
    // (ToolTestCodec.h), and a host that goes away first ends it with an error.
    template <typename Codec>
    static QCoro::Task<std::shared_ptr<ZovavuTestSession>> startToolTest(std::optional<RemoteServer> host, QString method,
        QJsonObject params, std::shared_ptr<typename Codec::Handler> handler)
    {
        co_return co_await startSession(std::move(host), std::move(method), std::move(params),
            [handler](const QString& name, const QJsonObject& data) { return Codec::deliver(*handler, name, data); },
            [handler] { handler->onError(lostTestMessage()); });
    }
    static QString lostTestMessage();

    std::optional<RemoteServer> m_remote;
    std::vector<std::weak_ptr<ZovavuTailscaleSSHSession>> m_sshSessions;
};

// A client of the running host; null when no host's socket exists.
std::shared_ptr<ZovavuStandaloneCommandClient> ZovavuNewStandaloneCommandClient();

} // namespace kelvra
