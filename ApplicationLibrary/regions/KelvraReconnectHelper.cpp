/*
 * A reconnect runs in two phases inside one try block: a restart request bounded by its own limit,
 * then polling of the tunnel's status up to a deadline. The connected date is read before the
 * first phase and handed to the second, which needs it to tell the new tunnel from the old one.
 * The helpers throw on a timeout, a cancellation or a destroyed tunnel, and the entry function
 * turns the exception into a journal line and a false result.
 */
#include "ApplicationLibrary/regions/KelvraReconnectHelper.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/TimeLimit.h"
#include "Library/tunnel/TunnelControl.h"
#include "Library/tunnel/TunnelError.h"

#include <QDeadlineTimer>
#include <QPointer>

namespace kelvra::KelvraReconnectHelper {
namespace {

void logReconnect(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("reconnect"), message); }

bool isRunning(TunnelStatus status) { return status == TunnelStatus::connected || status == TunnelStatus::reasserting; }

// The tunnel that runs now is not the one that ran before the restart.
bool restartedTunnelRuns(const TunnelControl& tunnel, const std::optional<QDateTime>& connectedBefore)
{
    // A running status alone proves nothing, since the old tunnel may still be reported. If there
    // was no date before the restart, any date now counts as new.
    return isRunning(tunnel.status()) && tunnel.connectedDate().has_value() && tunnel.connectedDate() != connectedBefore;
}

// The tunnel was destroyed while we waited: treated like a cancellation.
TunnelControl& alive(const QPointer<TunnelControl>& tunnel)
{
    if (!tunnel) {
        throw CancelledError();
    }
    return *tunnel;
}

QCoro::Task<void> restart(QPointer<TunnelControl> tunnel, std::chrono::milliseconds limit)
{
    // The caller's token is not passed on, so a cancellation during the restart takes effect at
    // the first check in watchRestart.
    const bool finished = co_await awaitWithin(limit, alive(tunnel).restart({}));
    if (!finished) {
        throw TunnelError(TunnelError::timedOut, QStringLiteral("The tunnel did not restart in time."));
    }
}

// Polls until the restarted tunnel runs or the deadline passes; throws CancelledError when
// the caller cancelled or a newer tunnel operation began.
QCoro::Task<bool> watchRestart(QPointer<TunnelControl> tunnel, std::optional<QDateTime> connectedBefore, Limits limits,
    CancellationToken cancellation)
{
    // Read after the restart has finished, so only a tunnel operation begun later ends the watch.
    const quint64 generation = alive(tunnel).generation();
    const QDeadlineTimer deadline(limits.deadline);
    while (!deadline.hasExpired()) {
        cancellation.throwIfCancelled();
        if (alive(tunnel).generation() != generation) {
            throw CancelledError();
        }
        co_await alive(tunnel).refreshStatus();
        if (restartedTunnelRuns(alive(tunnel), connectedBefore)) {
            co_return true;
        }
        co_await sleepFor(limits.pollInterval, cancellation);
    }
    // One last read after the deadline, so a tunnel that came up during the final pause still
    // counts.
    co_await alive(tunnel).refreshStatus();
    co_return restartedTunnelRuns(alive(tunnel), connectedBefore);
}

} // namespace

QCoro::Task<bool> reconnect(TunnelControl& tunnelControl, KelvraReconnectReason reason, Limits limits, CancellationToken cancellation)
{
    QPointer<TunnelControl> tunnel(&tunnelControl);
    if (!tunnel->hasProfile()) {
        co_return false;
    }
    const QString reasonText = rawValue(reason);
    const TunnelStatus status = tunnel->status();
    if (!isActive(status)) {
        logReconnect(QStringLiteral("kelvra_reconnect_fail reason=%1_vpn_not_started status=%2").arg(reasonText).arg(rawValue(status)));
        co_return false;
    }
    if (reason == KelvraReconnectReason::regionChange) {
        KelvraDiagnosticsLogger::log(QStringLiteral("region"), QStringLiteral("region_reconnect_requested"));
    }
    logReconnect(QStringLiteral("kelvra_reconnect_start reason=%1").arg(reasonText));
    logReconnect(QStringLiteral("kelvra_reconnect_stop_requested"));

    // Must be read before the restart, or the new tunnel would be compared with its own date.
    const std::optional<QDateTime> connectedBefore = tunnel->connectedDate();
    bool observed = false;
    try {
        co_await restart(tunnel, limits.restartLimit);
        observed = co_await watchRestart(tunnel, connectedBefore, limits, cancellation);
    } catch (...) {
        // Both values go into one arg call, so a percent sign followed by a digit in the error
        // text is not taken for a placeholder.
        logReconnect(QStringLiteral("kelvra_reconnect_fail reason=%1_exception message=%2")
                         .arg(reasonText, describeError(std::current_exception())));
        co_return false;
    }
    if (!observed) {
        logReconnect(QStringLiteral("kelvra_reconnect_fail reason=start_timeout"));
        co_return false;
    }
    logReconnect(QStringLiteral("kelvra_reconnect_started_observed"));
    logReconnect(QStringLiteral("kelvra_reconnect_done"));
    co_return true;
}

} // namespace kelvra::KelvraReconnectHelper
