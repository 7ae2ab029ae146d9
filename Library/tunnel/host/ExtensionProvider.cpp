/*
 * Runs the host process: it brings up the engine and its helpers, answers local and remote peers,
 * and ends when nothing keeps it. A request goes from its socket to handleRequest, which starts
 * the asynchronous ones itself and passes the others to runRequest and runCommand, whose results
 * or exceptions become replies. User requests, on-demand decisions and signals meet in startTunnel
 * and stopTunnel, which move m_status; setStatus then tells the watchers. The user's lock is taken
 * before abandoned reports are removed or the socket is opened.
 */
#include "Library/tunnel/host/ExtensionProvider.h"

#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/core/Sha256.h"
#include "Library/core/SystemLog.h"
#include "Library/core/TerminationSignals.h"
#include "Library/core/Variant.h"
#include "Library/engine/ZovavuCommandError.h"
#include "Library/engine/ZovavuSetup.h"
#include "Library/engine/ZovavuTailscaleDaemon.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/OnDemandPreferences.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/ReportArchive.h"
#include "Library/storage/ReportWriter.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionLatencyProbe.h"
#include "Library/tunnel/ExtensionMemoryLimit.h"
#include "Library/tunnel/host/ExtensionConnectionSessions.h"
#include "Library/tunnel/host/ExtensionEndpoint.h"
#include "Library/tunnel/host/ExtensionOnDemand.h"
#include "Library/tunnel/RunningConfiguration.h"
#include "Library/tunnel/RemoteControlListener.h"
#include "Library/tunnel/TailscaleSSHCodec.h"
#include "Library/tunnel/TunnelCodec.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelSocket.h"
#include "Library/tunnel/TunnelStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace kelvra {
namespace {

const SystemLog kExtensionProviderLog("ExtensionProvider");

// The host's side of the engine's requests. This engine carries no traffic, so it cannot
// stand in as the system's proxy; asking it to is refused rather than pretended.
class ProviderServerHandler : public ZovavuCommandServerHandler {
public:
    ZovavuSystemProxyStatus getSystemProxyStatus() override { return { false, false }; }
    void setSystemProxyEnabled(bool enabled) override
    {
        // Enabling throws before the preference is touched, so a refused request leaves the stored
        // value as it was.
        if (enabled) {
            throw ZovavuCommandError(ZovavuCommandError::unsupported,
                QStringLiteral("The system proxy is not available: this engine carries no traffic."));
        }
        SharedPreferences::systemProxyEnabled.set(false);
    }
};

// One of the engine's commands, with the parameters the standalone client sends for it.
QJsonObject runEngineCommand(ZovavuCommands& commands, ZovavuCommands::Name name, const QJsonObject& params)
{
    using Name = ZovavuCommands::Name;
    // A missing key, or a value that is not a string, reads as an empty string and is passed to
    // the engine like that.
    const auto text = [&](const char* key) { return params.value(QLatin1String(key)).toString(); };
    // There is no default case: a name added to the enumeration but not here would fall through to
    // the empty reply.
    switch (name) {
    case Name::selectOutbound:
        commands.selectOutbound(text("group"), text("outbound"));
        break;
    case Name::setGroupExpand:
        commands.setGroupExpand(text("group"), params.value(QLatin1String("expand")).toBool());
        break;
    case Name::urlTest:
        commands.urlTest(text("group"));
        break;
    case Name::setClashMode:
        commands.setClashMode(text("mode"));
        break;
    case Name::closeConnections:
        commands.closeConnections();
        break;
    case Name::closeConnection:
        commands.closeConnection(text("id"));
        break;
    case Name::getSystemProxyStatus:
        return TunnelCodec::encode(commands.getSystemProxyStatus());
    case Name::setSystemProxyEnabled:
        commands.setSystemProxyEnabled(params.value(QLatin1String("enabled")).toBool());
        break;
    case Name::clearLogs:
        commands.clearLogs();
        break;
    case Name::setDefaultLogLevel:
        // A missing or non-numeric level reaches the engine as -1 and not as 0, which could be
        // taken for a real level.
        commands.setDefaultLogLevel(params.value(QLatin1String("level")).toInt(-1));
        break;
    case Name::getDeprecatedNotes:
        return TunnelCodec::encode(commands.getDeprecatedNotes());
    }
    return {};
}

// Peers use up descriptors before anything else, and the usual soft limit (1,024) is far
// below what the system lets this process have; the connections' own bounds keep the count
// well under the raised one.
void raiseDescriptorLimit()
{
    constexpr rlim_t kWanted = 65536;
    rlimit limit {};
    // A soft limit of 1,024 with a hard limit of 524,288 becomes 65,536; with a hard limit of
    // 4,096 it becomes 4,096. The hard limit caps it because an unprivileged process cannot go
    // beyond it, and a soft limit already high enough is left alone.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= std::min(limit.rlim_max, kWanted)) {
        return;
    }
    limit.rlim_cur = std::min(limit.rlim_max, kWanted);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        kExtensionProviderLog.warning(QStringLiteral("cannot raise the limit of open files to %1").arg(qulonglong(limit.rlim_cur)));
    }
}

} // namespace

ExtensionProvider::ExtensionProvider() = default;

ExtensionProvider::~ExtensionProvider()
{
    // Either object is null when start returned before creating it. The sessions go first, because
    // their tests run through the engine.
    if (m_sessions) {
        m_sessions->clear();
    }
    if (m_engine) {
        m_engine->close();
    }
}

// An empty result means the host is up and run may enter the event loop; a number is the exit
// status. Another host holding the lock gives 0, since the user is being served and nothing
// failed.
std::optional<int> ExtensionProvider::start()
{
    raiseDescriptorLimit();
    ZovavuSetupOptions setup;
    try {
        setup.basePath = FilePath::sharedDirectory();
        setup.workingPath = FilePath::workingDirectory();
        setup.tempPath = FilePath::cacheDirectory();
        setup.reportPath = ReportArchive::reportRoot();
        setup.crashReportSource = QStringLiteral("Extension");
        if (const auto error = ZovavuSetup(setup)) {
            kExtensionProviderLog.error(QStringLiteral("setup service error: %1").arg(error->description()));
        }
        m_endpoint = new ExtensionEndpoint(this);
        switch (m_endpoint->takeLock()) {
        case ExtensionEndpoint::Lock::unavailable:
            return 1;
        case ExtensionEndpoint::Lock::heldByAnother:
            return 0;
        case ExtensionEndpoint::Lock::taken:
            break;
        }
        // Only the host writes reports, and the one before this one is gone: what it left
        // half-written goes, configuration copy and all.
        if (const int removed = ReportWriter::removeAbandonedStaging(ReportArchive::reportRoot()); removed > 0) {
            kExtensionProviderLog.info(QStringLiteral("removed %1 half-written reports").arg(removed));
        }
        if (!m_endpoint->listen()) {
            return 1;
        }
    } catch (const std::exception& error) {
        kExtensionProviderLog.error(QStringLiteral("cannot start: %1").arg(describeError(error)));
        return 1;
    }
    // The engine and its helpers are created only after the lock and the socket are in hand, so a
    // host that has to give way never starts an engine.
    m_engine = ZovavuNewCommandServer(std::make_shared<ProviderServerHandler>(), nullptr);
    m_engine->start();
    m_commands = ZovavuNewCommandClient(nullptr, {});
    m_tailscale = new ZovavuTailscaleDaemon(this);
    m_sessions = new ExtensionConnectionSessions(m_engine, m_tailscale, this);
    QObject::connect(m_endpoint, &ExtensionEndpoint::connectionAccepted, this, &ExtensionProvider::acceptConnection);
    QObject::connect(m_endpoint, &ExtensionEndpoint::socketFileRemoved, this, &ExtensionProvider::endForRemovedSocket);
    // The callbacks look at the members when they are called, so a report carries the
    // configuration of the latest start or reload without this object being told.
    m_memoryLimit = new ExtensionMemoryLimit(
        ReportArchive::reportRoot(), [this] { return m_runningConfiguration; }, [this] { m_commands->closeConnections(); }, this);
    m_onDemand = new ExtensionOnDemand(this);
    QObject::connect(m_onDemand, &ExtensionOnDemand::decided, this, &ExtensionProvider::actOnDemand);
    QObject::connect(m_onDemand, &ExtensionOnDemand::activeChanged, this, &ExtensionProvider::onDemandActiveChanged);
    QObject::connect(m_onDemand, &ExtensionOnDemand::networkManagerMissing, this, [this](const QString& bus) {
        journal(QStringLiteral("on_demand_unavailable reason=networkmanager_missing bus=%1").arg(bus));
    });
    m_remoteControl = new RemoteControlListener(this);
    QObject::connect(m_remoteControl, &RemoteControlListener::peerAuthenticated, this, &ExtensionProvider::acceptRemotePeer);
    m_remoteControl->start();
    // Ends a host that was launched but not used. m_everStarted is set by the first successful
    // start, so a host whose tunnel ran is not ended by this timer, and neither is one kept by
    // on-demand.
    QTimer::singleShot(kIdleLimit, this, [this] {
        if (!m_everStarted && !m_finishing && !onDemandKeepsHost()) {
            kExtensionProviderLog.info(QStringLiteral("no tunnel was started; ending"));
            finishSoon();
        }
    });
    kExtensionProviderLog.info(QStringLiteral("serving %1").arg(TunnelProtocol::socketPath()));
    return std::nullopt;
}

int ExtensionProvider::run(Launch launch)
{
    if (const std::optional<int> status = start()) {
        return *status;
    }
    installSignalHandlers();
    if (launch == Launch::atLogin) {
        // What a system VPN does at login: the stored mode and rules decide at once.
        m_onDemand->update(OnDemandTrigger::login);
        // update sets the active state before it returns, so this check sees the new mode. It is
        // needed because on-demand begins inactive: finding the mode off changes nothing, no
        // activeChanged is emitted, and onDemandActiveChanged would not end the host.
        if (!onDemandKeepsHost()) {
            kExtensionProviderLog.info(QStringLiteral("started at login with on-demand off; ending"));
            finishSoon();
        }
    }
    // A finishSoon called before this line still works, because it quits from a timer that fires
    // inside the loop; a direct quit before exec would have no effect.
    const int status = QCoreApplication::exec();
    // The stop request and the signal handler have usually stopped the tunnel already; this
    // catches a loop that ended some other way, or a tunnel started after finishing had begun.
    if (m_status != TunnelStatus::disconnected) {
        try {
            stopTunnel();
        } catch (const std::exception& error) {
            kExtensionProviderLog.warning(QStringLiteral("stop at exit failed: %1").arg(describeError(error)));
        }
    }
    // The sessions wait for their threads here while the engine is still open. The socket file
    // goes last, with the lock still held, so no other host takes the path in between.
    m_sessions->clear();
    m_engine->close();
    m_endpoint->removeSocketFile();
    // The journal's last lines are on disk before the host ends (the store is never
    // destroyed, so its writer would not get to them).
    KelvraTunnelStateStore::shared().flushJournal();
    return status;
}

void ExtensionProvider::acceptConnection(TunnelSocket* socket)
{
    QObject::connect(socket, &TunnelSocket::requestReceived, this,
        [this, socket](qint64 id, const QString& method, const QJsonObject& params) { handleRequest(socket, id, method, params); });
    // Closing drops everything kept under this socket's address, so that a later socket at the
    // same address cannot inherit it. The socket is deleted later because it is still emitting
    // this signal.
    QObject::connect(socket, &TunnelSocket::closed, this, [this, socket] {
        m_sessions->forget(socket);
        m_watchers.removeAll(socket);
        socket->deleteLater();
    });
}

void ExtensionProvider::acceptRemotePeer(TunnelSocket* socket)
{
    // A remote peer reads and steers the running engine; starting, stopping or reloading
    // the tunnel, the latency probe and the filter stay with this machine's user, and so do
    // the commands that write reports to this machine's disk.
    QObject::connect(socket, &TunnelSocket::requestReceived, this, [this, socket](qint64 id, const QString& method, const QJsonObject& params) {
        const auto refuse = [&](const QString& description) {
            kExtensionProviderLog.warning(QStringLiteral("refused \"%1\" from a remote peer").arg(method));
            socket->send(TunnelProtocol::errorReply(id, QStringLiteral("KelvraTunnel"), TunnelError::notAllowed, description));
        };
        // Only these two prefixes get through, so "tunnel.start", "probe.latency" and
        // "appFilter.status" are all refused, and so is any new request under another prefix.
        if (!method.startsWith(QLatin1String("command.")) && !method.startsWith(QLatin1String("tailscale."))) {
            refuse(QStringLiteral("Remote control cannot start, stop or reload the tunnel."));
            return;
        }
        // These names pass the prefix check above and are therefore listed one by one; a new
        // command that writes reports has to be added here to be refused.
        if (method == QLatin1String("command.triggerOOMReport") || method == QLatin1String("command.triggerGoCrash")
            || method == QLatin1String("command.triggerNativeCrash")) {
            refuse(QStringLiteral("Remote control cannot write reports on this machine."));
            return;
        }
        handleRequest(socket, id, method, params);
    });
    // Watchers need no clean-up here: tunnel.watch is refused for remote peers, so their sockets
    // are never put in m_watchers.
    QObject::connect(socket, &TunnelSocket::closed, this, [this, socket] { m_sessions->forget(socket); });
}

// Answers one request in one of two ways. The latency probe, logout, exit node and SSH start reply
// later through a callback or the session and return early; the others are answered before this
// method returns.
void ExtensionProvider::handleRequest(TunnelSocket* socket, qint64 id, const QString& method, const QJsonObject& params)
{
    // A callback can outlive its socket. The guarded pointer turns null when the socket is
    // deleted, and the reply is then dropped.
    QPointer<TunnelSocket> target(socket);
    if (method == QLatin1String("probe.latency")) {
        ExtensionLatencyProbe::measure(TunnelCodec::decodeProbeRequest(params), [target, id](const KelvraLatencyProbeResponse& response) {
            if (target) {
                target->send(TunnelProtocol::reply(id, TunnelCodec::encode(response)));
            }
        });
        return;
    }
    if (method == QLatin1String("tailscale.logout") || method == QLatin1String("tailscale.setExitNode")) {
        // Shared by both requests: an error text becomes an error reply, and no error becomes an
        // empty reply.
        const auto done = [target, id](const std::optional<QString>& error) {
            if (target) {
                target->send(error ? TunnelProtocol::errorReply(id, QStringLiteral("Zovavu"), ZovavuCommandError::unsupported, *error)
                                   : TunnelProtocol::reply(id, {}));
            }
        };
        const QString tag = params.value(QLatin1String("endpointTag")).toString();
        if (method == QLatin1String("tailscale.logout")) {
            m_tailscale->logout(tag, done);
        } else {
            m_tailscale->setExitNode(tag, params.value(QLatin1String("stableID")).toString(), done);
        }
        return;
    }
    // The session sends the reply to `id` itself, so sending another one here would answer the
    // request twice.
    if (method == TailscaleSSHCodec::startMethod) {
        m_sessions->startSSHSession(socket, id, params);
        return;
    }
    try {
        // send can fail because the answer is too large or because the socket has closed. Only on
        // a socket still open is the failure put down to size and answered with a short error, so
        // the peer is not left waiting.
        if (!socket->send(TunnelProtocol::reply(id, runRequest(socket, method, params))) && socket->isOpen()) {
            socket->send(TunnelProtocol::errorReply(id, QStringLiteral("KelvraTunnel"), TunnelError::protocolError,
                QStringLiteral("The answer to \"%1\" is too large to send.").arg(method)));
        }
    } catch (const DomainError& error) {
        // This handler comes first so that a DomainError keeps its own domain and code; other
        // exceptions go out under KelvraTunnel with code 0.
        socket->send(TunnelProtocol::errorReply(id, error.domain(), error.code(), error.description()));
    } catch (const std::exception& error) {
        socket->send(TunnelProtocol::errorReply(id, QStringLiteral("KelvraTunnel"), 0, describeError(error)));
    }
}

// Returns the body of the reply, or throws, which handleRequest turns into an error reply. An
// empty object means done with nothing to report.
QJsonObject ExtensionProvider::runRequest(TunnelSocket* socket, const QString& method, const QJsonObject& params)
{
    if (method == QLatin1String("tunnel.status")) {
        return statusObject();
    }
    if (method == QLatin1String("tunnel.watch")) {
        // A repeated watch does not add the socket again, so each status change is sent to it
        // once. The reply carries the current status, giving the watcher a state for later events
        // to build on.
        if (!m_watchers.contains(socket)) {
            m_watchers.append(socket);
            socket->setHoldsStream();
        }
        return statusObject();
    }
    if (method == QLatin1String("tunnel.start")) {
        // Set before on-demand is asked, because its decision for this start may be to disconnect;
        // actOnDemand then finds the flag and holds the tunnel.
        m_userStartedOnThisNetwork = true;
        startTunnel();
        // Comes after the start so that a connect verdict finds the tunnel already up and changes
        // nothing.
        m_onDemand->update(OnDemandTrigger::started);
        return statusObject();
    }
    if (method == QLatin1String("tunnel.stop")) {
        // The user's stop holds until the user starts again.
        m_onDemand->stop();
        stopTunnel();
        finishSoon();
        return {};
    }
    if (method == QLatin1String("tunnel.reload")) {
        reloadService();
        return statusObject();
    }
    if (method == QLatin1String("tunnel.onDemand")) {
        // Written before the update, which may decide at once, so that this line precedes the
        // decision's in the journal.
        journalOnDemand(params);
        m_onDemand->update(OnDemandTrigger::settings);
        return statusObject();
    }
    if (method == QLatin1String("appFilter.status")) {
        return TunnelCodec::encode(appFilterStatus());
    }
    if (method == QLatin1String("command.subscribe")) {
        m_sessions->subscribe(socket, params);
        return {};
    }
    if (method == QLatin1String("command.startNetworkQualityTest")) {
        m_sessions->startNetworkQualityTest(socket, params);
        return {};
    }
    if (method == QLatin1String("command.startSTUNTest")) {
        m_sessions->startSTUNTest(socket, params);
        return {};
    }
    if (method == QLatin1String("tailscale.subscribe")) {
        m_sessions->subscribeTailscale(socket);
        return {};
    }
    if (method == QLatin1String("tailscale.ping")) {
        m_sessions->startTailscalePing(socket, params);
        return {};
    }
    if (method == TailscaleSSHCodec::inputMethod || method == TailscaleSSHCodec::resizeMethod || method == TailscaleSSHCodec::closeMethod) {
        m_sessions->steerSSHSession(socket, method, params);
        return {};
    }
    // Has to stay below the "command." requests that m_sessions serves, or it would swallow them.
    // mid(8) cuts the 8 characters of "command.", so "command.urlTest" becomes "urlTest".
    if (method.startsWith(QLatin1String("command."))) {
        return runCommand(method.mid(8), params);
    }
    throw TunnelError(TunnelError::protocolError, QStringLiteral("Unknown request \"%1\".").arg(method));
}

QJsonObject ExtensionProvider::runCommand(const QString& name, const QJsonObject& params)
{
    // Names the engine knows are tried first; what follows are commands the host answers from its
    // own state.
    if (const std::optional<ZovavuCommands::Name> command = ZovavuCommands::named(name)) {
        return runEngineCommand(*m_commands, *command, params);
    }
    if (name == QLatin1String("getStartedAt")) {
        // 0 stands for no running tunnel, where statusObject uses a JSON null for the same state.
        return { { "startedAt", m_connectedAt ? m_connectedAt->toMSecsSinceEpoch() : qint64(0) } };
    } else if (name == QLatin1String("triggerOOMReport")) {
        return { { "id", m_memoryLimit->writeReport(QStringLiteral("requested")) } };
#ifdef KELVRA_CRASH_TRIGGERS
    } else if (name == QLatin1String("triggerGoCrash")) {
        // This call ends the process, so no reply is sent. In a build without
        // KELVRA_CRASH_TRIGGERS both crash names end in the unknown-command error below.
        crashOnRequest(QStringLiteral("engine crash requested"));
    } else if (name == QLatin1String("triggerNativeCrash")) {
        crashOnRequest(QStringLiteral("native crash requested"));
#endif
    } else {
        throw TunnelError(TunnelError::protocolError, QStringLiteral("Unknown command \"%1\".").arg(name));
    }
    return {};
}

QJsonObject ExtensionProvider::statusObject() const
{
    // "onDemand" tells whether on-demand is active in this host now, not what the preference says:
    // after the user's stop it is false even if the stored mode is on.
    return { { "status", rawValue(m_status) }, { "connectedAt", m_connectedAt ? QJsonValue(m_connectedAt->toMSecsSinceEpoch()) : QJsonValue() },
        { "pid", qint64(::getpid()) }, { "onDemand", onDemandKeepsHost() } };
}

KelvraAppFilterStatus ExtensionProvider::appFilterStatus() const
{
    KelvraAppFilterStatus status;
    status.engine = QStringLiteral("handshake-only engine without traffic");
    // The loaded marker and hash are given only while connected; in any other state the reason is
    // service_not_running and they keep their defaults.
    if (m_status != TunnelStatus::connected) {
        status.reason = QStringLiteral("service_not_running");
        return status;
    }
    if (m_appFilter) {
        status.loadedRulesMarker = m_appFilter->marker;
        status.loadedSnapshotSHA256 = m_appFilter->snapshotSHA256;
    }
    // This engine carries no connections, so it cannot attribute one to an application.
    status.reason = QStringLiteral("edition_unsupported");
    return status;
}

Profile ExtensionProvider::selectedProfile() const
{
    // Looked up on each call, so choosing another profile takes effect at the next start or reload
    // and not in the running tunnel.
    const qint64 id = SharedPreferences::selectedProfileID.get();
    const auto profile = ProfileManager::blocking::get(id);
    if (!profile) {
        throw TunnelError(TunnelError::noProfile, QStringLiteral("No engine profile is selected."));
    }
    return *profile;
}

KelvraAppliedTunnel ExtensionProvider::appliedFor(const QString& configuration, const QString& profileName)
{
    KelvraAppliedTunnel applied;
    applied.state = QStringLiteral("coreReady");
    applied.profileName = profileName;
    // The region is the prepared one only while the engine runs the very configuration the
    // product prepared for it; another engine profile (or an older copy) runs no region.
    const auto prepared = KelvraTunnelStateStore::shared().prepared();
    // The hash is taken over the profile's text as read, before options and overrides are worked
    // in, so callers must pass that text and not the running configuration. A single changed
    // character gives another hash and leaves the region fields unset.
    if (prepared && prepared->configurationSHA256 == Sha256::hex(configuration.toUtf8())) {
        applied.regionID = prepared->regionID;
        applied.regionName = prepared->countryName;
        applied.countryCode = prepared->countryCode;
    }
    return applied;
}

QString ExtensionProvider::runningConfiguration(const QString& configuration) const
{
    // Read at each start and reload, so a changed option takes effect with a restart and a
    // changed override with a reload.
    const PacketTunnelOptions options = PacketTunnelOptions::stored();
    // Both sets are journalled before the build, so the journal shows what went into a
    // configuration even if building it or starting the engine then fails.
    const ProfileOverrides overrides = ProfileOverrides::stored();
    journal(QStringLiteral("packet_tunnel_options %1").arg(options.describe()));
    journal(QStringLiteral("profile_overrides %1").arg(overrides.describe()));
    return RunningConfiguration::build(configuration, options, overrides);
}

void ExtensionProvider::journalOnDemand(const QJsonObject& params)
{
    // The switches the page sent beside what is stored, which the decisions go by.
    const bool enabled = params.value(QStringLiteral("enabled")).toBool();
    const bool alwaysOn = params.value(QStringLiteral("alwaysOn")).toBool();
    const qsizetype rules = SharedPreferences::onDemandRules.get().size();
    journal(QStringLiteral("on_demand enabled=%1 alwaysOn=%2 stored_alwaysOn=%3 stored_onDemandEnabled=%4 rules=%5")
                .arg(enabled ? QStringLiteral("true") : QStringLiteral("false"), alwaysOn ? QStringLiteral("true") : QStringLiteral("false"),
                    SharedPreferences::alwaysOn.get() ? QStringLiteral("true") : QStringLiteral("false"),
                    SharedPreferences::onDemandEnabled.get() ? QStringLiteral("true") : QStringLiteral("false"))
                .arg(rules));
}

void ExtensionProvider::actOnDemand(const OnDemandDecision& decision)
{
    // The hold is lifted before the verdict is looked at, so a new network's disconnect rule
    // applies at once. A user who starts where the rule says disconnect gets "held"; moving to
    // another network with such a rule gives "stopped".
    if (decision.trigger == OnDemandTrigger::network) {
        m_userStartedOnThisNetwork = false;
    }
    QString result = QStringLiteral("unchanged");
    // A connect verdict while connected, or a disconnect verdict while disconnected, matches
    // neither branch and is journalled as unchanged.
    if (decision.verdict == OnDemandVerdict::connect && m_status != TunnelStatus::connected) {
        // startTunnel rethrows its errors for a requester to receive. No request waits here, so
        // the failure ends as a word in the journal line.
        try {
            startTunnel();
            result = QStringLiteral("started");
        } catch (const std::exception&) {
            // startTunnel has journalled why.
            result = QStringLiteral("failed");
        }
    } else if (decision.verdict == OnDemandVerdict::disconnect && m_status != TunnelStatus::disconnected) {
        // A change of the settings is the user's own newer wish, so it overrides the hold that the
        // user's start put on the tunnel.
        if (m_userStartedOnThisNetwork && decision.trigger != OnDemandTrigger::settings) {
            result = QStringLiteral("held");
        } else {
            stopTunnel();
            result = QStringLiteral("stopped");
        }
    }
    journal(decision.journalLine(result));
}

void ExtensionProvider::onDemandActiveChanged()
{
    // Published although the tunnel status is unchanged, because the status object also carries
    // the on-demand state.
    publishStatus();
    // With a tunnel still up the host stays, even with on-demand off, until that tunnel is
    // stopped.
    if (!onDemandKeepsHost() && m_status == TunnelStatus::disconnected) {
        kExtensionProviderLog.info(QStringLiteral("on-demand is off and no tunnel runs; ending"));
        finishSoon();
    }
}

// m_onDemand is null until start creates it, which counts as off.
bool ExtensionProvider::onDemandKeepsHost() const { return m_onDemand && m_onDemand->isActive(); }

void ExtensionProvider::startTunnel()
{
    // A second start is not an error: the requester simply gets the current status.
    if (m_status == TunnelStatus::connected) {
        return;
    }
    setStatus(TunnelStatus::connecting);
    journal(QStringLiteral("extension_start_requested"));
    QString configuration;
    QString profileName;
    try {
        const Profile profile = selectedProfile();
        profileName = profile.name;
        configuration = profile.read();
        const QString running = runningConfiguration(configuration);
        // The members below are set only after the engine has accepted the configuration, so a
        // failed start does not leave them describing something that never ran.
        m_engine->startOrReloadService(running);
        m_appFilter = KelvraAppFilterSnapshotStore::loadedFor(configuration);
        m_runningConfiguration = running;
        // The tags come from the configuration as built, not from the profile's text, so they fit
        // what the engine was given.
        m_tailscale->setEndpointTags(ZovavuTailscaleDaemon::endpointTags(running));
    } catch (const std::exception& error) {
        // A failed start goes back to disconnected and, unless on-demand keeps the host, ends it.
        // The rethrow lets the requester learn why; finishSoon's delay leaves time for that reply.
        journal(QStringLiteral("core_start_failed error=%1").arg(describeError(error)));
        setStatus(TunnelStatus::disconnected);
        if (!onDemandKeepsHost()) {
            finishSoon();
        }
        throw;
    }
    m_everStarted = true;
    // The preference does not fail the start; it is only noted, since this engine cannot act as
    // the system's proxy.
    if (SharedPreferences::systemProxyEnabled.get()) {
        journal(QStringLiteral("system_proxy_unavailable"));
    }
    const KelvraAppliedTunnel applied = appliedFor(configuration, profileName);
    KelvraTunnelStateStore::shared().setApplied(applied);
    // Set before the status changes, because setStatus publishes an object that includes this
    // time. Watchers told of the connected state thus get its start time in the same message.
    m_connectedAt = QDateTime::currentDateTimeUtc();
    // Read at each start: a change of the memory settings takes effect with a restart.
    if (m_memoryLimit) {
        m_memoryLimit->apply({ SharedPreferences::oomKillerEnabled.get(), SharedPreferences::oomMemoryLimitMB.get(),
            SharedPreferences::oomKillerKillConnections.get() });
    }
    setStatus(TunnelStatus::connected);
    journal(QStringLiteral("core_ready region=%1").arg(applied.regionID.isEmpty() ? QStringLiteral("none") : applied.regionID));
}

void ExtensionProvider::stopTunnel()
{
    // Makes a repeated stop harmless: the stop request, the signal handler and the end of run may
    // each come here for the same tunnel.
    if (m_status == TunnelStatus::disconnected) {
        return;
    }
    setStatus(TunnelStatus::disconnecting);
    m_engine->closeService();
    m_tailscale->setEndpointTags({});
    if (m_memoryLimit) {
        m_memoryLimit->apply({});
    }
    m_appFilter.reset();
    // The engine's service is already closed at this point, so a failure to clear the record is
    // only logged; letting it out would leave the status at disconnecting.
    try {
        KelvraTunnelStateStore::shared().setApplied(std::nullopt);
    } catch (const std::exception& error) {
        kExtensionProviderLog.warning(QStringLiteral("cannot clear the applied tunnel: %1").arg(describeError(error)));
    }
    // Cleared before the status changes, so the published disconnected status carries a null start
    // time.
    m_connectedAt.reset();
    setStatus(TunnelStatus::disconnected);
    journal(QStringLiteral("core_stopped"));
}

void ExtensionProvider::reloadService()
{
    // Reloading never starts a tunnel: unless the status is connected, the request fails with
    // notRunning.
    if (m_status != TunnelStatus::connected) {
        throw TunnelError(TunnelError::notRunning, QStringLiteral("The tunnel is not running."));
    }
    // The profile is selected and read anew, so a reload also switches to another profile chosen
    // since the start. If that or the build throws, the engine has not been touched.
    const Profile profile = selectedProfile();
    const QString configuration = profile.read();
    const QString running = runningConfiguration(configuration);
    try {
        m_engine->startOrReloadService(running);
    } catch (const std::exception& error) {
        journal(QStringLiteral("core_reload_failed error=%1").arg(describeError(error)));
        throw;
    }
    // Updated only after the engine took the new configuration. The status and m_connectedAt stay
    // as they are, so watchers get no event and the start time survives the reload.
    m_appFilter = KelvraAppFilterSnapshotStore::loadedFor(configuration);
    m_runningConfiguration = running;
    m_tailscale->setEndpointTags(ZovavuTailscaleDaemon::endpointTags(running));
    // A reload may run another engine profile: what runs is recorded anew.
    try {
        // The engine already runs the new configuration, so a failure to record it is logged and
        // the reload still counts as done.
        KelvraTunnelStateStore::shared().setApplied(appliedFor(configuration, profile.name));
    } catch (const std::exception& error) {
        kExtensionProviderLog.warning(QStringLiteral("cannot record the applied tunnel: %1").arg(describeError(error)));
    }
    journal(QStringLiteral("core_reloaded"));
}

#ifdef KELVRA_CRASH_TRIGGERS
void ExtensionProvider::crashOnRequest(const QString& kind)
{
    // The report is written before the crash, so a crash asked for always leaves one.
    journal(QStringLiteral("crash_requested kind=%1").arg(kind));
    try {
        QList<ReportWriter::File> files { { ReportArchive::engineLogFileName, (kind + QLatin1Char('\n')).toUtf8() } };
        // The configuration is added only if a tunnel has run in this process; otherwise the
        // report holds just the reason.
        if (!m_runningConfiguration.isEmpty()) {
            files.append({ ReportArchive::configFileName, m_runningConfiguration.toUtf8() });
        }
        ReportWriter::write(ReportType::crash, ReportArchive::reportRoot(), QStringLiteral("Extension"), QDateTime::currentDateTimeUtc(),
            { { QStringLiteral("reason"), kind } }, files);
    } catch (const std::exception& error) {
        kExtensionProviderLog.warning(QStringLiteral("cannot write the crash report: %1").arg(describeError(error)));
    }
    // Reached even if the report could not be written. abort skips destructors and the clean-up at
    // the end of run, so the socket file stays for the next host's listen to remove.
    std::abort();
}
#endif

void ExtensionProvider::setStatus(TunnelStatus status)
{
    // Only a real change is published, so setting the same status twice sends one event.
    if (m_status == status) {
        return;
    }
    // Assigned before publishing, because statusObject reads this member.
    m_status = status;
    publishStatus();
}

void ExtensionProvider::publishStatus()
{
    // Built once and sent to all, so every watcher gets the same snapshot.
    const QJsonObject message = TunnelProtocol::event(QStringLiteral("tunnel.status"), statusObject());
    for (const QPointer<TunnelSocket>& watcher : std::as_const(m_watchers)) {
        if (watcher) {
            watcher->send(message);
        }
    }
}

void ExtensionProvider::journal(const QString& message) const
{
    // Journal errors stop here: most callers are in the middle of a start or stop, which a failed
    // write must not break off.
    try {
        KelvraTunnelStateStore::shared().appendJournalLine(
            QStringLiteral("%1 [extension] %2").arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), message));
    } catch (const std::exception& error) {
        kExtensionProviderLog.warning(QStringLiteral("cannot write the journal: %1").arg(describeError(error)));
    }
}

void ExtensionProvider::finishSoon()
{
    // The first call sets the end and later ones do not postpone it. Nothing in this class clears
    // the flag, so an end once asked for is not called off; a tunnel started within the 150 ms is
    // stopped by run when the loop returns.
    if (m_finishing) {
        return;
    }
    m_finishing = true;
    // Long enough for the last replies to leave; watchers then see the socket close.
    QTimer::singleShot(150, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

// SIGPIPE is ignored because writing to a peer that has gone would otherwise end the whole
// process; the write then fails with an error instead.
void ExtensionProvider::installSignalHandlers()
{
    ::signal(SIGPIPE, SIG_IGN);
    TerminationSignals::install(this, [this] {
        kExtensionProviderLog.info(QStringLiteral("asked to end; stopping the tunnel"));
        try {
            // An error is caught so that finishSoon below is reached in any case; run tries the
            // stop once more if the status is not disconnected by then.
            stopTunnel();
        } catch (const std::exception& error) {
            kExtensionProviderLog.warning(QStringLiteral("stop failed: %1").arg(describeError(error)));
        }
        finishSoon();
    });
}

void ExtensionProvider::endForRemovedSocket()
{
    // When an end is already under way, the usual path through run finishes the job.
    if (m_finishing) {
        return;
    }
    // The user's directories are gone (a test or demo home was removed): end without
    // writing state, which would create them again.
    kExtensionProviderLog.info(QStringLiteral("the tunnel socket was removed; ending"));
    // Closes the service directly, since stopTunnel would also write the journal and the applied
    // record.
    m_engine->closeService();
    // Assigned without setStatus, so no event goes out. Run then finds the tunnel disconnected and
    // does not call stopTunnel, whose writes are what has to be avoided here.
    m_status = TunnelStatus::disconnected;
    finishSoon();
}

} // namespace kelvra
