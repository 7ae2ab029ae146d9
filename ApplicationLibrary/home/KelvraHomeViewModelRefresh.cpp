// What keeps the home current without the user: the extension-profile reload, the start-up
// timeout behind the splash, the visible-status refresh loop, and the reactions to a newly
// ready profile and to a changed list of the account's VPN profiles.

#include "ApplicationLibrary/home/KelvraHomeViewModel.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/regions/KelvraReconnectHelper.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/tunnel/TunnelControl.h"

#include <QPointer>

namespace kelvra {

QCoro::Task<void> KelvraHomeViewModel::reloadExtensionProfileTask()
{
    co_await m_environment.tunnel.reload();
}

QCoro::Task<void> KelvraHomeViewModel::bootstrapTimeoutTask(CancellationToken token)
{
    QPointer<KelvraHomeViewModel> self(this);
    try {
        co_await sleepFor(limits().bootstrapTimeout, token);
    } catch (const CancelledError&) {
        // Leaving the screen early ends the wait like its end would.
    }
    if (!self) {
        co_return;
    }
    setBootstrapTimedOut(true);
    KelvraDiagnosticsLogger::log(QStringLiteral("app"), QStringLiteral("Bootstrap timeout"));
}

void KelvraHomeViewModel::restartRefreshLoop()
{
    m_refreshToken.cancel();
    m_refreshToken = CancellationToken();
    if (m_appeared) {
        visibleStatusRefreshLoop(m_refreshToken);
    }
}

bool KelvraHomeViewModel::waitingForWindow() const { return m_hostWindow.isVisible() == false; }

bool KelvraHomeViewModel::regionsIdle() const
{
    const KelvraRegionManager& regions = m_environment.regions;
    return !regions.isLoading() && !regions.isMeasuring() && !regions.isPreparingProfile();
}

QCoro::Task<void> KelvraHomeViewModel::visibleStatusRefreshLoop(CancellationToken token)
{
    if (!m_visibleRefreshAllowed || token.isCancelled()) {
        co_return;
    }
    QPointer<KelvraHomeViewModel> self(this);
    QPointer<KelvraRegionManager> regions(&m_environment.regions);
    try {
        for (;;) {
            while (waitingForWindow()) {
                co_await sleepFor(limits().hiddenWindowPoll, token);
                if (!self) {
                    co_return;
                }
            }
            if (regionsIdle() && regions) {
                co_await regions->refreshVisibleStatus();
                if (!self) {
                    co_return;
                }
            }
            co_await sleepFor(limits().visibleRefreshInterval, token);
            if (!self || token.isCancelled()) {
                co_return;
            }
        }
    } catch (const CancelledError&) {
        // A newer loop or the view's departure ended this one.
    }
}

void KelvraHomeViewModel::handleProfileReadyChange(bool ready)
{
    if (ready) {
        reloadExtensionProfileTask();
    }
}

void KelvraHomeViewModel::handleProfileListRevisionChange(qint64 revision)
{
    if (revision <= 0) {
        return;
    }
    reconnectAfterProfileListChange(m_environment.tunnel.generation());
}

// A start's own preparation may change the profile list; the tunnel it is starting then
// takes the new profile anyway, so restarting it would only break the start.
QCoro::Task<void> KelvraHomeViewModel::reconnectAfterProfileListChange(quint64 generation)
{
    QPointer<KelvraHomeViewModel> self(this);
    QPointer<TunnelControl> tunnel(&m_environment.tunnel);
    co_await tunnel->reload();
    if (!self || !tunnel || tunnel->generation() != generation || tunnel->isBusy() || m_connectPreparations > 0) {
        co_return;
    }
    if (tunnel->hasProfile() && isActive(tunnel->status())) {
        co_await KelvraReconnectHelper::reconnect(
            *tunnel, KelvraReconnectReason::subscriptionProfileUpdate, limits().reconnect, m_lifetime);
    }
}

} // namespace kelvra
