// The banner's "disconnect and refresh": stop the tunnel that carries no traffic and load
// the regions anew, so the user can connect again with fresh server profiles. It never
// reconnects by itself; while it runs the banner is busy and further presses are ignored.

#include "ApplicationLibrary/home/KelvraHomeViewModel.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/core/CancelledError.h"
#include "Library/tunnel/TunnelControl.h"

#include <QPointer>

namespace kelvra {
namespace {

// The reason the connection report gives for the stop, matching what the banner said.
QString recoveryReason(std::optional<KelvraDataPlaneHealth::Issue> issue)
{
    if (issue == KelvraDataPlaneHealth::Issue::nodeUnreachable) {
        return QStringLiteral("recovery: server of the selected region not responding");
    }
    return QStringLiteral("recovery: no traffic through the server");
}

} // namespace

void KelvraHomeViewModel::startDisconnectAndRefresh() { disconnectAndRefresh(); }

QCoro::Task<void> KelvraHomeViewModel::disconnectAndRefresh()
{
    if (m_recoveryBusy) {
        co_return;
    }
    setRecoveryBusy(true);
    QPointer<KelvraHomeViewModel> self(this);
    const std::optional<KelvraDataPlaneHealth::Issue> issue = m_environment.dataPlane.issue();
    KelvraDiagnosticsLogger::log(QStringLiteral("recovery"), QStringLiteral("disconnect_and_refresh_requested issue=") + rawValue(issue));
    setLastDisconnectReason(recoveryReason(issue));

    try {
        co_await awaitWithinLimit(limits().stopLimit, m_environment.tunnel.stop());
    } catch (...) {
        if (self) {
            if (!isCancellation(std::current_exception())) {
                setConnectError(describeError(std::current_exception()));
            }
            setRecoveryBusy(false);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    QPointer<KelvraRegionManager> regions(&m_environment.regions);
    try {
        co_await regions->refresh();
    } catch (...) {
        // The region manager journals its own failures; the recovery ends either way.
    }
    if (self) {
        setRecoveryBusy(false);
    }
}

} // namespace kelvra
