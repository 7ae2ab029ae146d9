/*
 * Controls the tunnel host, a separate process, and mirrors its state in three properties.
 * Connecting, starting, restarting and stopping each hand a coroutine to the shared
 * VPNOperationCoordinator, and its body runs startHost(), shutdownHost() or both. Single requests
 * go through ExtensionChannel, while ensureWatch() keeps a TunnelSocket open for later status
 * events. Replies and events both end in applyStatus(), whose setters emit a signal only on a
 * change. Where a missing host is noticed outside an operation, isBusy() is asked first, so that a
 * running operation keeps control of the status.
 */
#include "Library/tunnel/ExtensionProfile.h"

#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/SharedInstance.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/UserDefaults.h"
#include "Library/tunnel/ExtensionChannel.h"
#include "Library/tunnel/ExtensionProcess.h"
#include "Library/tunnel/TunnelCodec.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelSocket.h"
#include "Library/tunnel/TunnelStatus.h"
#include "Library/tunnel/VPNOperationCoordinator.h"

#include <QElapsedTimer>
#include <QFile>

#include <csignal>

namespace kelvra {
namespace {

const SystemLog kExtensionProfileLog("ExtensionProfile");
const QString kInstalledKey = QStringLiteral("kelvra.tunnel.configurationInstalled");

constexpr std::chrono::seconds kStartTimeout(20);
// Used twice by shutdownHost(): for the stop request, and again for the wait until the host is
// gone.
constexpr std::chrono::seconds kStopTimeout(5);

// A flag that was never stored counts as not installed.
bool isInstalled() { return UserDefaults::standard().boolean(kInstalledKey).value_or(false); }

} // namespace

ExtensionProfile::ExtensionProfile(QObject* parent) : QObject(parent), m_prototype(false) {}

ExtensionProfile::ExtensionProfile(AlwaysDisconnected, QObject* parent) : QObject(parent), m_prototype(true) {}

// Defined here because the header only forward-declares TunnelSocket, and destroying the
// unique_ptr needs the complete type.
ExtensionProfile::~ExtensionProfile() = default;

ExtensionProfile& ExtensionProfile::shared() { return SharedInstance<ExtensionProfile>::get("ExtensionProfile"); }

// The status is refreshed before the profile is returned, so the caller does not first see a state
// left from earlier.
QCoro::Task<ExtensionProfile*> ExtensionProfile::load()
{
    if (!isInstalled()) {
        co_return nullptr;
    }
    ExtensionProfile* profile = &shared();
    co_await profile->refreshStatus();
    co_return profile;
}

QCoro::Task<void> ExtensionProfile::install()
{
    UserDefaults::standard().set(kInstalledKey, true);
    co_return;
}

// The preparation runs before install(), so when it throws, neither the installed flag is set nor
// a host started.
QCoro::Task<ExtensionProfile*> ExtensionProfile::connect(Preparation preparation)
{
    ExtensionProfile* profile = &shared();
    co_await VPNOperationCoordinator::shared().run(true, QStringLiteral("connect"), [profile, preparation]() -> QCoro::Task<void> {
        const CancellationToken token = VPNOperationCoordinator::shared().currentToken();
        if (preparation) {
            co_await preparation();
        }
        // A cancellation that came while the preparation ran, and that it did not notice, takes
        // effect here.
        token.throwIfCancelled();
        co_await install();
        co_await profile->startHost(token);
    });
    co_return profile;
}

QCoro::Task<void> ExtensionProfile::stopAll()
{
    VPNOperationCoordinator& coordinator = VPNOperationCoordinator::shared();
    // Must come before run(): a start in progress is told to give up, so the stop need not wait
    // for its time-outs.
    coordinator.cancelStarts();
    co_await coordinator.run(false, QStringLiteral("stopAll"), []() -> QCoro::Task<void> { co_await shared().shutdownHost(); });
}

QCoro::Task<void> ExtensionProfile::start()
{
    if (m_prototype) {
        co_return;
    }
    co_await VPNOperationCoordinator::shared().run(true, QStringLiteral("start"), [this]() -> QCoro::Task<void> {
        co_await install();
        co_await startHost(VPNOperationCoordinator::shared().currentToken());
    });
}

QCoro::Task<void> ExtensionProfile::startService() { co_await start(); }

QCoro::Task<void> ExtensionProfile::stop()
{
    if (m_prototype) {
        co_return;
    }
    co_await VPNOperationCoordinator::shared().run(false, QStringLiteral("stop"), [this]() -> QCoro::Task<void> { co_await shutdownHost(); });
}

// The tunnel goes down before the preparation runs, so an error from the preparation leaves it
// stopped. If shutdownHost() throws because the host is still there, neither the preparation nor
// the start follows.
QCoro::Task<void> ExtensionProfile::restart(Preparation preparation)
{
    if (m_prototype) {
        co_return;
    }
    co_await VPNOperationCoordinator::shared().run(true, QStringLiteral("restart"), [this, preparation]() -> QCoro::Task<void> {
        const CancellationToken token = VPNOperationCoordinator::shared().currentToken();
        co_await shutdownHost();
        if (preparation) {
            co_await preparation();
        }
        // shutdownHost() takes no token, so a cancellation during the stop is noticed here at the
        // latest, before a new host is started.
        token.throwIfCancelled();
        co_await startHost(token);
    });
}

QCoro::Task<void> ExtensionProfile::reloadService()
{
    if (m_prototype) {
        throw TunnelError(TunnelError::notRunning, QStringLiteral("The tunnel is not running."));
    }
    const QJsonObject status = co_await ExtensionChannel::request(QStringLiteral("tunnel.reload"), {}, std::chrono::seconds(15));
    applyStatus(status);
}

QCoro::Task<void> ExtensionProfile::updateOnDemandRules(bool enabled, bool alwaysOn)
{
    if (m_prototype) {
        throw TunnelError(TunnelError::notRunning, QStringLiteral("The tunnel is not running."));
    }
    const QJsonObject status = co_await ExtensionChannel::request(QStringLiteral("tunnel.onDemand"),
        QJsonObject { { QStringLiteral("enabled"), enabled }, { QStringLiteral("alwaysOn"), alwaysOn } }, std::chrono::seconds(15));
    applyStatus(status);
    // With the rules active the host can change the tunnel later without a request from here; the
    // watch brings those changes.
    if (m_onDemandActive) {
        co_await ensureWatch();
    }
}

QCoro::Task<void> ExtensionProfile::refreshStatus()
{
    if (m_prototype) {
        co_return;
    }
    try {
        const QJsonObject status = co_await ExtensionChannel::request(QStringLiteral("tunnel.status"), {}, std::chrono::seconds(2));
        applyStatus(status);
        // A host waiting for an on-demand decision may start the tunnel by itself.
        if (m_status != TunnelStatus::disconnected || m_onDemandActive) {
            co_await ensureWatch();
        }
    } catch (const TunnelError& error) {
        // A host that is being started or stopped by an operation of ours is not there
        // yet, or any more: the operation owns the status meanwhile.
        if (error.code() == TunnelError::notRunning && !VPNOperationCoordinator::shared().isBusy()) {
            setStatus(TunnelStatus::disconnected);
            setConnectedDate(std::nullopt);
            setOnDemandActive(false);
        } else if (error.code() != TunnelError::notRunning) {
            // Other failures, such as a time-out, say nothing certain about the tunnel, so the
            // last known status stays.
            kExtensionProfileLog.warning(QStringLiteral("status refresh failed: %1").arg(error.description()));
        }
    } catch (const std::exception& error) {
        kExtensionProfileLog.warning(QStringLiteral("status refresh failed: %1").arg(describeError(error)));
    }
}

QCoro::Task<KelvraLatencyProbeResponse> ExtensionProfile::requestLatencyProbe(KelvraLatencyProbeRequest request)
{
    // The wait for the answer outlasts the probe by three seconds. A request of 5000 ms is clamped
    // to 2000 and waits 5000 ms in all; one of 0 is raised to 1 and waits 3001 ms.
    const auto timeout = std::chrono::milliseconds(std::clamp<qint64>(request.timeoutMs, 1, 2000) + 3000);
    const QJsonObject answer = co_await ExtensionChannel::request(QStringLiteral("probe.latency"), TunnelCodec::encode(request), timeout);
    co_return TunnelCodec::decodeProbeResponse(answer);
}

QCoro::Task<std::optional<KelvraAppFilterStatus>> ExtensionProfile::requestAppFilterStatus()
{
    if (m_prototype) {
        co_return std::nullopt;
    }
    try {
        const QJsonObject answer = co_await ExtensionChannel::request(QStringLiteral("appFilter.status"), {}, std::chrono::seconds(3));
        co_return TunnelCodec::decodeAppFilterStatus(answer);
    } catch (const std::exception& error) {
        kExtensionProfileLog.info(QStringLiteral("no per-application filter report: %1").arg(describeError(error)));
        co_return std::nullopt;
    }
}

QCoro::Task<void> ExtensionProfile::startHost(CancellationToken token)
{
    setStatus(TunnelStatus::connecting);
    // The error is kept for later because C++ does not allow co_await inside a catch block, and
    // the cleanup below has to wait.
    std::exception_ptr error;
    try {
        co_await ExtensionProcess::ensureRunning(token);
        // The 20 seconds cover this request only; ensureRunning() has its own time-out for
        // launching the host.
        const QJsonObject status = co_await ExtensionChannel::request(QStringLiteral("tunnel.start"), {}, kStartTimeout, token);
        applyStatus(status);
        // ensureWatch() logs its own errors, so a watch that cannot be opened does not fail a
        // start that succeeded.
        co_await ensureWatch();
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    kExtensionProfileLog.info(QStringLiteral("start failed: %1").arg(describeError(error)));
    // Whatever the host got to, a failed or cancelled start leaves no tunnel behind.
    try {
        // Runs without the token, so a cancelled start is still cleaned up to the end.
        co_await shutdownHost();
    } catch (const std::exception& stopError) {
        kExtensionProfileLog.warning(QStringLiteral("cleaning up after a failed start: %1").arg(describeError(stopError)));
    }
    // The caller gets the error of the start; one from the cleanup is only logged.
    std::rethrow_exception(error);
}

// Tells whether a host still exists, which includes one that accepts but is stuck, and notes its
// process id in m_hostPid as a side effect for shutdownHost().
QCoro::Task<bool> ExtensionProfile::hostAnswers()
{
    // Only a process seen listening by this very check may be ended as stuck: a process
    // id remembered from an earlier host may belong to another program by now.
    m_hostPid = 0;
    if (!QFile::exists(TunnelProtocol::socketPath())) {
        co_return false;
    }
    try {
        auto socket = co_await TunnelSocket::connectToHost(std::chrono::seconds(1));
        // Taken before the call below, so the process id is known even when the host never
        // answers.
        if (const auto peer = socket->peerCredentials()) {
            m_hostPid = peer->pid;
        }
        co_await socket->call(QStringLiteral("tunnel.status"), {}, std::chrono::seconds(1));
        co_return true;
    } catch (const TunnelError& error) {
        // A host that accepts but does not answer is stuck, not gone.
        co_return error.code() == TunnelError::timedOut;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<void> ExtensionProfile::shutdownHost()
{
    // A profile already disconnected does not flash through disconnecting. The stop request is
    // sent all the same, since a host may run without a tunnel.
    if (m_status != TunnelStatus::disconnected) {
        setStatus(TunnelStatus::disconnecting);
    }
    try {
        co_await ExtensionChannel::request(QStringLiteral("tunnel.stop"), {}, kStopTimeout);
    } catch (const std::exception& error) {
        // A failed request does not end the shutdown; whether the host still answers decides.
        kExtensionProfileLog.info(QStringLiteral("stop request: %1").arg(describeError(error)));
    }
    QElapsedTimer clock;
    clock.start();
    bool running = co_await hostAnswers();
    // The clock starts after the stop request has finished and is read between polls. One poll may
    // itself take about two seconds, so the loop can run somewhat past its five.
    while (running && clock.elapsed() < std::chrono::milliseconds(kStopTimeout).count()) {
        co_await sleepFor(std::chrono::milliseconds(100));
        running = co_await hostAnswers();
    }
    // The id must be positive: kill() with 0 would signal the application's own process group.
    if (running && m_hostPid > 0) {
        kExtensionProfileLog.warning(QStringLiteral("kelvra-system (process %1) did not stop; ending it").arg(m_hostPid));
        ::kill(pid_t(m_hostPid), SIGKILL);
        co_await sleepFor(std::chrono::milliseconds(200));
        running = co_await hostAnswers();
    }
    // Once reset, m_watch no longer matches the old socket, so a late closed signal from it is
    // ignored by the handler in ensureWatch().
    m_watch.reset();
    setConnectedDate(std::nullopt);
    setOnDemandActive(false);
    setStatus(TunnelStatus::disconnected);
    // Thrown only after the state is cleared, so the properties read disconnected even when the
    // host is still there.
    if (running) {
        throw TunnelError(TunnelError::timedOut, QStringLiteral("The tunnel host kelvra-system did not stop in time."));
    }
}

QCoro::Task<void> ExtensionProfile::ensureWatch()
{
    // The function suspends while connecting, and m_watchStarting keeps a second call in that time
    // from opening another watch.
    if ((m_watch && m_watch->isOpen()) || m_watchStarting) {
        co_return;
    }
    m_watchStarting = true;
    try {
        auto socket = co_await TunnelSocket::connectToHost(std::chrono::seconds(2));
        TunnelSocket* raw = socket.get();
        // Connected before the watch request is sent, so an event that arrives close to the reply
        // is not lost.
        QObject::connect(raw, &TunnelSocket::eventReceived, this, [this](const QString& name, const QJsonObject& data) {
            if (name == QLatin1String("tunnel.status")) {
                applyStatus(data);
            }
        });
        QObject::connect(raw, &TunnelSocket::closed, this, [this, raw] {
            // A socket that closes before it was stored in m_watch, or after it was replaced, must
            // not touch the status.
            if (m_watch.get() != raw) {
                return;
            }
            // The socket is emitting this signal, so it is deleted later from the event loop and
            // not within its own call.
            m_watch.release()->deleteLater();
            if (!VPNOperationCoordinator::shared().isBusy()) {
                setConnectedDate(std::nullopt);
                setOnDemandActive(false);
                setStatus(TunnelStatus::disconnected);
            }
        });
        const QJsonObject status = co_await raw->call(QStringLiteral("tunnel.watch"), {}, std::chrono::seconds(3));
        // Stored only after the host accepted the watch; on an error the local pointer destroys
        // the socket.
        m_watch = std::move(socket);
        applyStatus(status);
    } catch (const std::exception& error) {
        kExtensionProfileLog.info(QStringLiteral("cannot watch kelvra-system: %1").arg(describeError(error)));
    }
    m_watchStarting = false;
}

void ExtensionProfile::applyStatus(const QJsonObject& status)
{
    // A status without a process id keeps the one already known, while a missing connectedAt just
    // below clears the date.
    m_hostPid = status.value(QLatin1String("pid")).toInteger(m_hostPid);
    const QJsonValue connectedAt = status.value(QLatin1String("connectedAt"));
    setConnectedDate(connectedAt.isDouble() ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(connectedAt.toInteger(), Qt::UTC))
                                            : std::nullopt);
    setOnDemandActive(status.value(QLatin1String("onDemand")).toBool());
    // Set last, so that a slot of statusChanged already reads the new date and on-demand state. A
    // missing or unknown number becomes invalid.
    setStatus(tunnelStatus(status.value(QLatin1String("status")).toInt(rawValue(TunnelStatus::invalid))).value_or(TunnelStatus::invalid));
}

void ExtensionProfile::setStatus(TunnelStatus status)
{
    if (m_status != status) {
        // Stored before the signal, so slots that read status() see the new value.
        m_status = status;
        Q_EMIT statusChanged(status);
    }
}

void ExtensionProfile::setOnDemandActive(bool active)
{
    if (m_onDemandActive != active) {
        m_onDemandActive = active;
        Q_EMIT onDemandActiveChanged();
    }
}

void ExtensionProfile::setConnectedDate(std::optional<QDateTime> date)
{
    if (m_connectedDate != date) {
        m_connectedDate = date;
        Q_EMIT connectedDateChanged();
    }
}

} // namespace kelvra
