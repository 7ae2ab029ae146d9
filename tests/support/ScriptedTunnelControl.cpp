/*
 * Plays a tunnel from values a test has set, with no host behind it. Most calls pass through
 * begin(), which can record, hold or fail them by name, and then change the status, profile and
 * connected date through the setters. Starting and stopping also go through m_coordinator, whose
 * state is mirrored into this object. Waiting is done by sleeping 5 ms at a time, so a held call
 * goes on only while the event loop runs.
 */
#include "tests/support/ScriptedTunnelControl.h"

#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/tunnel/TunnelError.h"

#include <QPointer>

namespace kelvra::test {

using namespace std::chrono_literals;

ScriptedTunnelControl::ScriptedTunnelControl(QObject* parent) : TunnelControl(parent)
{
    QObject::connect(&m_coordinator, &VPNOperationCoordinator::isBusyChanged, this, &ScriptedTunnelControl::mirrorCoordinator);
    QObject::connect(&m_coordinator, &VPNOperationCoordinator::desiredRunningChanged, this, &ScriptedTunnelControl::mirrorCoordinator);
    QObject::connect(&m_coordinator, &VPNOperationCoordinator::generationChanged, this, &ScriptedTunnelControl::mirrorCoordinator);
}

// Copies all three values whichever signal fired, so the mirrored state does not depend on the
// order in which the coordinator reports its changes.
void ScriptedTunnelControl::mirrorCoordinator()
{
    setBusy(m_coordinator.isBusy());
    setDesiredRunning(m_coordinator.desiredRunning());
    setGeneration(m_coordinator.generation());
}

void ScriptedTunnelControl::beginForeignOperation(bool wantRunning)
{
    // Set before run(), because the step ends at once if it finds the flag false.
    m_foreignHeld = true;
    QPointer<ScriptedTunnelControl> self(this);
    m_coordinator.run(wantRunning, QStringLiteral("foreign"), [self]() -> QCoro::Task<void> {
        while (self && self->m_foreignHeld) {
            co_await sleepFor(5ms);
        }
    });
}

// Takes the name by value, so it outlives the caller's string while the coroutine sleeps. The
// failure is looked up after the hold, so a test can hold a call, see it in calls(), script an
// error and then release it.
QCoro::Task<void> ScriptedTunnelControl::begin(QString call)
{
    m_calls.append(call);
    QPointer<ScriptedTunnelControl> self(this);
    while (self && m_held.contains(call)) {
        co_await sleepFor(5ms);
    }
    // The object is gone here, so this must throw before m_failures is read.
    if (!self) {
        throw CancelledError();
    }
    if (m_failures.contains(call)) {
        std::rethrow_exception(m_failures.value(call));
    }
}

void ScriptedTunnelControl::started()
{
    setHasProfile(true);
    // The date goes in before the status, so code reacting to the new status finds the matching
    // date. A scripted status that is not active clears it.
    setConnectedDate(isActive(m_statusAfterStart) ? std::optional(QDateTime::currentDateTimeUtc()) : std::nullopt);
    setStatus(m_statusAfterStart);
}

void ScriptedTunnelControl::stopped()
{
    setConnectedDate(std::nullopt);
    setStatus(TunnelStatus::disconnected);
}

QCoro::Task<void> ScriptedTunnelControl::reload()
{
    co_await begin(QStringLiteral("reload"));
    setHasProfile(m_installed);
    if (!m_installed) {
        stopped();
    }
}

QCoro::Task<bool> ScriptedTunnelControl::load()
{
    co_await begin(QStringLiteral("load"));
    setHasProfile(m_installed);
    co_return m_installed;
}

// Does not pass through begin(), so hold() and failWith() have no effect on it. With connecting
// and connected scripted, the first refresh sets connecting, the second connected, and a third
// changes nothing.
QCoro::Task<void> ScriptedTunnelControl::refreshStatus()
{
    m_calls.append(QStringLiteral("refreshStatus"));
    if (!m_refreshes.isEmpty()) {
        setStatus(m_refreshes.takeFirst());
    }
    co_return;
}

QCoro::Task<void> ScriptedTunnelControl::runOperation(bool wantRunning, QString reason, Step step)
{
    // Recorded before the coordinator runs the step, so connect() leaves "operation running=true
    // reason=connect" and then "connect" from begin().
    m_calls.append(QStringLiteral("operation running=%1 reason=%2").arg(wantRunning ? "true" : "false", reason));
    co_await m_coordinator.run(wantRunning, std::move(reason), std::move(step));
}

QCoro::Task<void> ScriptedTunnelControl::connect(Step preparation)
{
    co_await runOperation(true, QStringLiteral("connect"), [this, preparation]() -> QCoro::Task<void> {
        // Taken before the first wait, so a cancellation during the hold or the preparation is
        // seen by the check below, which throws before the status changes.
        const CancellationToken token = m_coordinator.currentToken();
        co_await begin(QStringLiteral("connect"));
        if (preparation) {
            co_await preparation();
        }
        token.throwIfCancelled();
        setStatus(TunnelStatus::connecting);
        started();
    });
}

QCoro::Task<void> ScriptedTunnelControl::stop()
{
    // Without a loaded profile the real door stops the always-disconnected prototype.
    if (!hasProfile()) {
        m_calls.append(QStringLiteral("stop"));
        co_return;
    }
    co_await runOperation(false, QStringLiteral("stop"), [this]() -> QCoro::Task<void> {
        co_await begin(QStringLiteral("stop"));
        stopped();
    });
}

QCoro::Task<void> ScriptedTunnelControl::stopAll()
{
    // Comes before the stop is handed over, so a start still waiting fails at its token check
    // instead of connecting. Unlike stop(), this runs without a profile too.
    m_coordinator.cancelStarts();
    co_await runOperation(false, QStringLiteral("stopAll"), [this]() -> QCoro::Task<void> {
        co_await begin(QStringLiteral("stopAll"));
        stopped();
    });
}

QCoro::Task<void> ScriptedTunnelControl::restart(Step preparation)
{
    if (!hasProfile()) {
        m_calls.append(QStringLiteral("restart"));
        co_return;
    }
    co_await runOperation(true, QStringLiteral("restart"), [this, preparation]() -> QCoro::Task<void> {
        const CancellationToken token = m_coordinator.currentToken();
        co_await begin(QStringLiteral("restart"));
        // The tunnel goes down before the preparation runs, so a preparation that throws, or a
        // cancelled restart, leaves it disconnected with the profile still set.
        stopped();
        if (preparation) {
            co_await preparation();
        }
        token.throwIfCancelled();
        started();
    });
}

QCoro::Task<void> ScriptedTunnelControl::updateOnDemandRules(bool enabled, bool alwaysOn)
{
    // Stored before begin(), so the switches of a call that is held or fails are recorded as well.
    m_onDemandUpdates.append({ enabled, alwaysOn });
    co_await begin(QStringLiteral("updateOnDemandRules"));
    if (!hasProfile()) {
        throw TunnelError(TunnelError::notRunning, QStringLiteral("The tunnel is not running."));
    }
}

QCoro::Task<void> ScriptedTunnelControl::reloadService()
{
    co_await begin(QStringLiteral("reloadService"));
    if (!hasProfile()) {
        throw TunnelError(TunnelError::notRunning, QStringLiteral("The tunnel is not running."));
    }
}

QCoro::Task<KelvraLatencyProbeResponse> ScriptedTunnelControl::requestLatencyProbe(KelvraLatencyProbeRequest request)
{
    m_probeRequests.append(request);
    co_await begin(QStringLiteral("requestLatencyProbe"));
    KelvraLatencyProbeResponse response = m_probeResponse;
    // The scripted response is copied and given the identifiers of this request, so one script can
    // answer several probes.
    response.batchID = request.batchID;
    response.probeID = request.probeID;
    response.measurementGeneration = request.measurementGeneration;
    co_return response;
}

QCoro::Task<std::optional<KelvraAppFilterStatus>> ScriptedTunnelControl::requestAppFilterStatus()
{
    try {
        co_await begin(QStringLiteral("requestAppFilterStatus"));
    } catch (...) {
        co_return std::nullopt;
    }
    // QCoro's promise moves from any non-const lvalue handed to co_return, so the scripted
    // report goes out as a copy: otherwise only the first request would see it.
    std::optional<KelvraAppFilterStatus> status = m_appFilterStatus;
    co_return status;
}

} // namespace kelvra::test
