/*
 * Applies the two changes the card grid can make to the service, each stored in the preferences
 * before the service is touched. Switching the proxy on goes through a command client, switching
 * it off restarts the profile, and choosing a profile reloads the service if the tunnel runs.
 * Service calls go through runWithAlert with the words for the failed action. As the work is
 * asynchronous, the model, profile and environments are held by guarded pointers and checked again
 * after a wait.
 */
#include "ApplicationLibrary/dashboard/OverviewViewModel.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <QPointer>

namespace kelvra {

namespace {

// A null profile counts as not running, while a status between connected and disconnected counts
// as running.
bool running(ExtensionProfile* profile)
{
    return profile && profile->status() != TunnelStatus::invalid && profile->status() != TunnelStatus::disconnected;
}

} // namespace

OverviewViewModel::OverviewViewModel(QObject* parent) : BaseViewModel(parent) {}

// Signals only on a real change, so setting the same value twice causes no second refresh of the
// grid.
void OverviewViewModel::setReasserting(bool reasserting)
{
    if (m_reasserting != reasserting) {
        m_reasserting = reasserting;
        Q_EMIT reassertingChanged();
    }
}

QCoro::Task<void> OverviewViewModel::updateSystemProxy(bool enabled, ExtensionProfile* profile)
{
    // Guards are taken before the first co_await, since the objects behind the raw pointers may be
    // destroyed while the coroutine is suspended.
    QPointer<OverviewViewModel> self(this);
    QPointer<ExtensionProfile> guardedProfile(profile);
    co_await SharedPreferences::systemProxyEnabled.setAsync(enabled);
    if (!self) {
        co_return;
    }
    // Switching on leaves reasserting untouched: the running service takes the setting without a
    // restart. Having no client is thrown inside the action, so it takes the same route as a
    // failed call.
    if (enabled) {
        co_await runWithAlert(
            []() -> QCoro::Task<void> {
                const std::shared_ptr<ZovavuStandaloneCommandClient> client = ZovavuNewStandaloneCommandClient();
                if (!client) {
                    throw TunnelError(TunnelError::notRunning, QStringLiteral("The service is not running."));
                }
                co_await client->setSystemProxyEnabled(true);
            },
            DashboardWords::updateSystemProxySettings);
        co_return;
    }
    // The flag goes up only once the choice is stored, and comes down after the restart attempt if
    // the model still exists. A profile destroyed meanwhile makes the action do nothing.
    setReasserting(true);
    co_await runWithAlert(
        [guardedProfile]() -> QCoro::Task<void> {
            if (guardedProfile) {
                co_await guardedProfile->restart();
            }
        },
        DashboardWords::updateSystemProxySettings);
    if (self) {
        setReasserting(false);
    }
}

// Raises the flag before any wait, so the grid is already disabled when the caller gets control
// back. The returned task is not kept; the coroutine runs on by itself, and switchProfile() lowers
// the flag.
void OverviewViewModel::selectProfile(qint64 id, ExtensionProfile* profile, ExtensionEnvironments* environments)
{
    setReasserting(true);
    switchProfile(id, profile, environments);
}

QCoro::Task<void> OverviewViewModel::switchProfile(qint64 id, ExtensionProfile* profile, ExtensionEnvironments* environments)
{
    QPointer<OverviewViewModel> self(this);
    QPointer<ExtensionProfile> guardedProfile(profile);
    QPointer<ExtensionEnvironments> guardedEnvironments(environments);
    co_await SharedPreferences::selectedProfileID.setAsync(id);
    if (!self) {
        co_return;
    }
    // Sent after the id is stored, so a listener that reads the preference finds the new one; it
    // is sent whether or not the tunnel runs.
    if (guardedEnvironments) {
        Q_EMIT guardedEnvironments->selectedProfileUpdate();
    }
    // The status is read after the wait, not when the choice was made. With a disconnected tunnel
    // the switch ends here: id stored, signal sent, flag lowered.
    if (!running(guardedProfile)) {
        setReasserting(false);
        co_return;
    }
    co_await runWithAlert(
        [guardedProfile]() -> QCoro::Task<void> {
            if (guardedProfile) {
                co_await guardedProfile->reloadService();
            }
        },
        DashboardWords::reloadService);
    if (self) {
        setReasserting(false);
    }
}

} // namespace kelvra
