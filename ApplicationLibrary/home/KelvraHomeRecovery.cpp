#include "ApplicationLibrary/home/KelvraHomeRecovery.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/home/KelvraHomeConnectFlow.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"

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

KelvraHomeRecovery::KelvraHomeRecovery(const KelvraHomeEnvironment& environment, KelvraHomeConnectFlow& connect, QObject* parent)
    : QObject(parent)
    , m_environment(environment)
    , m_connect(connect)
{
}

QCoro::Task<void> KelvraHomeRecovery::disconnectAndRefresh()
{
    if (m_recoveryBusy) {
        co_return;
    }
    setRecoveryBusy(true);
    QPointer<KelvraHomeRecovery> self(this);
    const std::optional<KelvraDataPlaneHealth::Issue> issue = m_environment.dataPlane.issue();
    KelvraDiagnosticsLogger::log(QStringLiteral("recovery"), QStringLiteral("disconnect_and_refresh_requested issue=") + rawValue(issue));
    m_environment.diagnostics.lastDisconnectReason = recoveryReason(issue);

    const bool stopped = co_await m_connect.stopTunnel();
    if (!self) {
        co_return;
    }
    if (!stopped) {
        setRecoveryBusy(false);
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

void KelvraHomeRecovery::setRecoveryBusy(bool busy)
{
    if (m_recoveryBusy != busy) {
        m_recoveryBusy = busy;
        Q_EMIT recoveryBusyChanged();
    }
}

} // namespace kelvra
