// The physical-interface lookup and the handshake probe the application runs itself when
// the tunnel host cannot measure for it.

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/probing/KelvraLatencyProbeLogLine.h"
#include "ApplicationLibrary/probing/KelvraLatencyService.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/TimeLimit.h"
#include "Library/engine/ZovavuURLTest.h"

#include <QCoroFuture>
#include <QPromise>

#include <cerrno>
#include <mutex>

namespace kelvra::KelvraLatencyService {
namespace {


// Guards classifierOverride, which may be replaced on one thread while a probe reads it on
// another.
std::mutex classifierLock;
PhysicalInterfaces::Classifier classifierOverride;

// Returns a copy, so the classifier is called without holding the lock, and a replacement made
// meanwhile does not disturb a lookup under way.
PhysicalInterfaces::Classifier currentClassifier()
{
    const std::lock_guard lock(classifierLock);
    return classifierOverride;
}

QString typeNameOf(const QString& interfaceName, const PhysicalInterfaces::Classifier& classifier)
{
    return PhysicalInterfaces::typeName(classifier ? classifier(interfaceName) : PhysicalInterfaces::classify(interfaceName));
}


QString hostAndPort(const QString& host, qint64 port)
{
    // A colon in the host marks an IPv6 literal. The brackets keep its colons apart from the one
    // before the port: host a:b with port 443 gives [a:b]:443.
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

// The connection's state when it could not be made: an unreachable network or host (or a
// name nobody resolves) leaves it waiting for a path; anything else fails it.
QString failureState(const ZovavuHandshakeResult& handshake)
{
    const bool unreachable = handshake.socketError == ENETUNREACH || handshake.socketError == EHOSTUNREACH
        || handshake.reason == QLatin1String("resolve_failed");
    return unreachable ? QStringLiteral("waiting") : QStringLiteral("failed");
}

// A timeout is not counted as a connect failure, so stateEvents leaves the events of such a probe
// as they were reported.
bool isConnectFailure(const ZovavuHandshakeResult& handshake)
{
    return handshake.reason != QLatin1String("tcp_handshake") && handshake.reason != QLatin1String("timeout");
}

// Rewrites the handshake's events for the journal. When the network was unreachable, an event
// failed at 250 is shown as waiting@250; other names pass unchanged.
QStringList stateEvents(const ZovavuHandshakeResult& handshake)
{
    const std::optional<QString> failure = isConnectFailure(handshake) ? std::optional(failureState(handshake)) : std::nullopt;
    QStringList events;
    bool failureSeen = false;
    for (const auto& [name, time] : handshake.stateEvents) {
        const bool isFailure = failure && name == QLatin1String("failed");
        failureSeen = failureSeen || isFailure;
        events.append((isFailure ? *failure : name) + QLatin1Char('@') + QString::number(time));
    }
    // Resolving and binding fail before the connection reports a state of its own.
    if (failure && !failureSeen) {
        // The end of the handshake stands in for the missing event: a name that does not resolve,
        // with an end time of 300, adds waiting@300.
        events.append(*failure + QLatin1Char('@') + QString::number(handshake.endNs));
    }
    return events;
}

// Gives the time of the first event with this name, or none when the state was never reported.
std::optional<qint64> eventTime(const ZovavuHandshakeResult& handshake, const QString& state)
{
    for (const auto& [name, time] : handshake.stateEvents) {
        if (name == state) {
            return time;
        }
    }
    return std::nullopt;
}

// The interface the connection ran over: the one holding its local address, else the one
// its socket was bound to once the connection was under way; none before that.
std::optional<QString> pathInterface(const ZovavuHandshakeResult& handshake, const PhysicalInterface& interface)
{
    // The local address shows what the connection really used, so it is asked before the interface
    // the socket was meant to use.
    if (!handshake.localEndpoint.isEmpty()) {
        if (auto holder = PhysicalInterfaces::interfaceHolding(ZovavuEndpointHost(handshake.localEndpoint))) {
            return holder;
        }
    }
    // A start time of 0 means that no connection attempt began, so no path is claimed.
    if (handshake.connectionStartNs > 0) {
        return interface.name;
    }
    return std::nullopt;
}

// Keeps the caller's result together with the reason for the journal, so that both come from a
// single verdict.
struct ProbeOutcome {
    KelvraLatencyResult result;
    QString reason;
};

// The in-app line of a finished probe: what was connected, over which interface, when.
KelvraDiagnosticsLogger::LatencyProbeRecord lineOf(const KelvraLatencyProbeRequest& request, const ZovavuHandshakeResult& handshake,
    const PhysicalInterface& interface, const QString& vpnState, const std::optional<QString>& path, bool pathUsesVPN,
    const ProbeOutcome& outcome)
{
    KelvraDiagnosticsLogger::LatencyProbeRecord line = KelvraLatencyProbeLogLine::inAppProbe(request);
    // No remote endpoint means that no address was reached or recorded. The line then shows the
    // host as requested, which may be a name even in resolvedIPs.
    if (handshake.remoteEndpoint.isEmpty()) {
        line.resolvedIPs = QStringList { request.host };
        line.actualRemote = hostAndPort(request.host, request.port);
    } else {
        line.resolvedIPs = QStringList { ZovavuEndpointHost(handshake.remoteEndpoint) };
        line.actualRemote = handshake.remoteEndpoint;
    }
    if (!handshake.localEndpoint.isEmpty()) {
        line.localEndpoint = handshake.localEndpoint;
    }
    line.interfaceType = PhysicalInterfaces::typeName(interface.type);
    line.interfaceName = interface.name;
    line.vpn = vpnState;
    const PhysicalInterfaces::Classifier classifier = currentClassifier();
    // Without a known path the type, the name and the VPN field all read unknown, so a missing
    // path is not mistaken for a direct one.
    line.pathInterfaceType = path ? typeNameOf(*path, classifier) : QStringLiteral("unknown");
    line.pathInterfaceName = path.value_or(QStringLiteral("unknown"));
    line.pathVpn = path ? (pathUsesVPN ? QStringLiteral("on") : QStringLiteral("off")) : QStringLiteral("unknown");
    line.startNs = quint64(handshake.startNs);
    // A connection that never began leaves the field unset instead of recording a time of 0.
    if (handshake.connectionStartNs > 0) {
        line.connectionStartNs = quint64(handshake.connectionStartNs);
    }
    line.endNs = quint64(handshake.endNs);
    line.stateEvents = stateEvents(handshake).join(QLatin1Char(','));
    line.measuredMs = outcome.result.latencyMs;
    // Taken from the same result as measuredMs, so a completed handshake over a VPN path is logged
    // as no success.
    line.success = outcome.result.latencyMs.has_value();
    line.reason = outcome.reason;
    return line;
}

// The result of a probe that measured nothing; its status is also the line's reason.
ProbeOutcome failed(const char* error, const char* status)
{
    return { KelvraLatencyResult::unavailable(QString::fromLatin1(error), QString::fromLatin1(status)), QString::fromLatin1(status) };
}

// Judges the handshake by its reason text. A completed one counts only when its path is no tunnel;
// a timeout keeps a status of its own, and whatever else went wrong becomes tcp_connect_failed.
ProbeOutcome outcomeOf(const ZovavuHandshakeResult& handshake, bool pathUsesVPN)
{
    if (handshake.reason == QLatin1String("tcp_handshake")) {
        if (pathUsesVPN) {
            return failed("Latency probe used a VPN path", "probe_path_uses_vpn");
        }
        // Whole milliseconds from the connection's start to ready, cut, not rounded.
        const qint64 ready = eventTime(handshake, QStringLiteral("ready")).value_or(handshake.endNs);
        // Counting from the connection's start leaves out the time spent resolving the name. A
        // start at 1,000,000 ns and ready at 13,900,000 ns differ by 12,900,000 ns and give 12 ms;
        // anything below a full millisecond gives 0. Without a ready event the end of the
        // handshake is used.
        const KelvraLatencyResult result = KelvraLatencyResult::fromTcpHandshake((ready - handshake.connectionStartNs) / 1'000'000);
        return { result, textOf(result.diagnosticStatus).value_or(QStringLiteral("tcp_handshake")) };
    }
    if (handshake.reason == QLatin1String("timeout")) {
        return failed("Latency probe timed out", "timeout");
    }
    return failed("Latency connection failed", "tcp_connect_failed");
}

// Turns the callback of the handshake into something a coroutine can await. Both references must
// stay valid until the task ends; measureHandshakeProbe ensures this by holding its own copies
// while it waits.
QCoro::Task<ZovavuHandshakeResult> handshakeOver(const KelvraLatencyProbeRequest& request, const PhysicalInterface& interface)
{
    ZovavuHandshakeRequest handshake;
    handshake.host = request.host;
    // Port 0 is refused by the kernel, so a port out of range fails like a closed one.
    handshake.port = request.port >= 1 && request.port <= 65535 ? quint16(request.port) : 0;
    handshake.interfaceName = interface.name;
    // Limited here as well, because measureHandshakeProbe can be called directly with a request
    // that did not pass through measureEndpoint.
    handshake.timeout = std::chrono::milliseconds(std::clamp<qint64>(request.timeoutMs, 1, maximumTimeoutMs));
    // A QPromise cannot be copied. Sharing it lets the callback be copied and keeps the promise
    // alive until the callback is done with it.
    auto promise = std::make_shared<QPromise<ZovavuHandshakeResult>>();
    QFuture<ZovavuHandshakeResult> future = promise->future();
    // The future is taken and the promise started before the handshake begins, so the callback
    // finds both ready however soon it comes.
    promise->start();
    ZovavuTCPHandshake(handshake, [promise](const ZovavuHandshakeResult& result) {
        // The result has to be added before finish, since a finished promise accepts no more
        // results and the waiting coroutine would find none.
        promise->addResult(result);
        promise->finish();
    });
    co_return co_await future;
}

} // namespace

std::optional<PhysicalInterface> choosePhysicalInterface(const QList<NetworkInterfaceState>& interfaces)
{
    // Looks at the whole listing, including interfaces that can never be chosen, because the
    // tunnels to be noticed are among them.
    const bool vpnActive = std::any_of(interfaces.cbegin(), interfaces.cend(), [](const NetworkInterfaceState& state) {
        return state.tunnel && state.up;
    });
    // The type is the outer loop, so it outranks the order of the listing: a usable Wi-Fi
    // interface listed after a wired one is still chosen. Within one type the listing's order
    // decides.
    for (const PhysicalInterfaceType type :
        { PhysicalInterfaceType::wifi, PhysicalInterfaceType::cellular, PhysicalInterfaceType::wiredEthernet }) {
        for (const NetworkInterfaceState& state : interfaces) {
            if (state.type == type && state.isUsable() && PhysicalInterfaces::isValidName(state.name)) {
                return PhysicalInterface { type, state.name, vpnActive };
            }
        }
    }
    return std::nullopt;
}

QCoro::Task<std::optional<PhysicalInterface>> activePhysicalInterface(qint64 timeoutMs)
{
    if (timeoutMs <= 0) {
        co_return std::nullopt;
    }
    // Copied before the listing starts, and again into the job. A job that outlasts the wait
    // therefore uses nothing that belongs to this coroutine.
    const PhysicalInterfaces::Classifier classifier = currentClassifier();
    const auto found = co_await awaitWithin(std::chrono::milliseconds(timeoutMs),
        BlockingIO::run([classifier] { return choosePhysicalInterface(PhysicalInterfaces::list(classifier)); }));
    // There are two levels of absence: the outer one means that the time ran out, the inner one
    // that the listing held no suitable interface. Callers see both as none.
    co_return found ? *found : std::nullopt;
}

QCoro::Task<KelvraLatencyResult> measureHandshakeProbe(KelvraLatencyProbeRequest request, PhysicalInterface interface,
    QString vpnState)
{
    // The parameters are taken by value, so they live in this coroutine's frame while the
    // handshake refers to them.
    const ZovavuHandshakeResult handshake = co_await handshakeOver(request, interface);
    const std::optional<QString> path = pathInterface(handshake, interface);
    // The path has to be known before the verdict, because a handshake that ran through a tunnel
    // is turned into a failure by outcomeOf.
    const bool pathUsesVPN = path && PhysicalInterfaces::isTunnel(*path);
    const ProbeOutcome outcome = outcomeOf(handshake, pathUsesVPN);
    KelvraDiagnosticsLogger::logLatencyProbe(lineOf(request, handshake, interface, vpnState, path, pathUsesVPN, outcome));
    co_return outcome.result;
}

// Takes effect for lookups and lines that fetch the classifier after this call; those already
// holding a copy finish with the old one.
void setInterfaceClassifier(PhysicalInterfaces::Classifier classifier)
{
    const std::lock_guard lock(classifierLock);
    classifierOverride = std::move(classifier);
}

} // namespace kelvra::KelvraLatencyService
