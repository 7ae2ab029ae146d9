#pragma once
// The packet-tunnel provider of kelvra-system: it owns the process after the entry point.
// It listens on the user's tunnel socket (TunnelProtocol.h) and accepts only peers of the
// same user (ExtensionEndpoint.h); it starts, stops, reloads and restarts the engine service with the selected
// engine profile, records the applied tunnel and its journal lines in
// KelvraTunnelStateStore, serves the command channel, the latency probe and the
// per-application filter status, and what a connection runs beside its requests: streams,
// tests, the running configuration's Tailscale endpoints (ZovavuTailscaleDaemon.h) and SSH
// sessions to their peers (ExtensionConnectionSessions.h).
// From a start of the user's on, or from the start of a host started at login (Launch::atLogin),
// it acts on the on-demand mode and rules (ExtensionOnDemand.h):
// their decisions start and stop the tunnel, and each is one journal line. A disconnect
// decision does not stop a tunnel the user started on the same network; a change of the
// network or of the rules lets it.
//
// Lifetime: one provider per user (a second start finds the lock taken and ends with
// status 0). The process ends when the user stops the tunnel, when a start fails or an
// on-demand decision stops the tunnel while on-demand is off, when on-demand is turned off
// while the tunnel is stopped, when no start arrives within kIdleLimit of launch while
// on-demand does not keep it, at once when started at login with on-demand off, on
// SIGTERM/SIGINT (after stopping the tunnel) and when its socket file disappears (its
// directory was removed). While on-demand is on, a tunnel stopped by a decision leaves the
// host running, waiting for the next decision.

#include "Library/engine/ZovavuCommandClient.h"
#include "Library/engine/ZovavuCommandServer.h"
#include "Library/storage/KelvraAppFilterSnapshotStore.h"
#include "Library/storage/KelvraTunnelState.h"
#include "Library/storage/Profile.h"
#include "Library/tunnel/KelvraAppFilterStatus.h"
#include "Library/tunnel/TunnelStatus.h"
#include "Library/tunnel/host/OnDemandDecision.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace kelvra {

class ExtensionConnectionSessions;
class ExtensionEndpoint;
class ExtensionMemoryLimit;
class ExtensionOnDemand;
class ZovavuTailscaleDaemon;
class RemoteControlListener;
class TunnelSocket;

class ExtensionProvider : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kIdleLimit { 30 };

    // Started by the application for a connection, or by the user's session at login for
    // the on-demand rules, without the application.
    enum class Launch { byApplication, atLogin };

    ExtensionProvider();
    ~ExtensionProvider() override;

    // Serves until the tunnel stops; returns the process's exit status.
    int run(Launch launch = Launch::byApplication);
    // What run() does before its event loop: sets the engine up, takes the user's lock and
    // starts serving. Returns the status to end with when it cannot serve (0: another host
    // serves this user); none when it serves. For a caller that runs the event loop itself.
    std::optional<int> start();

    // Provider callbacks. Each throws the failure it reports.
    virtual void startTunnel();
    virtual void stopTunnel();
    virtual void reloadService();

private:
    void acceptConnection(TunnelSocket* socket);
    void acceptRemotePeer(TunnelSocket* socket);
    void handleRequest(TunnelSocket* socket, qint64 id, const QString& method, const QJsonObject& params);
    QJsonObject runRequest(TunnelSocket* socket, const QString& method, const QJsonObject& params);
    QJsonObject runCommand(const QString& method, const QJsonObject& params);
    QJsonObject statusObject() const;
    KelvraAppFilterStatus appFilterStatus() const;
    Profile selectedProfile() const;
    // What the host records as applied while the engine runs `configuration` of the profile
    // `profileName`.
    static KelvraAppliedTunnel appliedFor(const QString& configuration, const QString& profileName);
    // The configuration the engine runs: the stored one with the packet-tunnel options and
    // the profile overrides applied (RunningConfiguration.h).
    QString runningConfiguration(const QString& configuration) const;
    void journalOnDemand(const QJsonObject& params);
    void actOnDemand(const OnDemandDecision& decision);
    void onDemandActiveChanged();
    // Whether the host outlives a stopped tunnel.
    bool onDemandKeepsHost() const;
    void setStatus(TunnelStatus status);
    // Sends the status to every watcher.
    void publishStatus();
    void journal(const QString& message) const;
    void finishSoon();
    void installSignalHandlers();
    void endForRemovedSocket();

#ifdef KELVRA_CRASH_TRIGGERS
    [[noreturn]] void crashOnRequest(const QString& kind);
#endif

    ExtensionEndpoint* m_endpoint = nullptr;
    ExtensionConnectionSessions* m_sessions = nullptr;
    RemoteControlListener* m_remoteControl = nullptr;
    ExtensionMemoryLimit* m_memoryLimit = nullptr;
    ExtensionOnDemand* m_onDemand = nullptr;
    // The user started the tunnel, and the network has not changed since.
    bool m_userStartedOnThisNetwork = false;
    // The running configuration's Tailscale endpoints, served from this machine's tailscaled.
    ZovavuTailscaleDaemon* m_tailscale = nullptr;
    // The configuration the engine runs, for the copy in a report.
    QString m_runningConfiguration;
    std::shared_ptr<ZovavuCommandServer> m_engine;
    std::shared_ptr<ZovavuCommandClient> m_commands;
    QList<QPointer<TunnelSocket>> m_watchers;
    TunnelStatus m_status = TunnelStatus::disconnected;
    std::optional<QDateTime> m_connectedAt;
    // What the started configuration carries of the per-application filter.
    std::optional<KelvraAppFilterSnapshotStore::Loaded> m_appFilter;
    bool m_everStarted = false;
    bool m_finishing = false;
};

} // namespace kelvra
