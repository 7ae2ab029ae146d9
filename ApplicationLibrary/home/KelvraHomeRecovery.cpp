#include "ApplicationLibrary/home/KelvraHomeRecovery.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/home/KelvraHomeConnectFlow.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include <QPointer>

namespace kelvra {
namespace {

// The report gives one reason for every recovery, whichever issue the banner showed; the
// journal line of the request names the issue.
const QString kRecoveryReason = QStringLiteral("recovery: no traffic through the server");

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
    m_environment.diagnostics.lastDisconnectReason = kRecoveryReason;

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
