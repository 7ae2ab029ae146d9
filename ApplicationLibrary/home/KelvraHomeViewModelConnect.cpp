// A press of the connect button: cancel a start under way, stop a running tunnel, show the
// VPN disclosure before the first connection, say why nothing can start yet, or start the
// tunnel with the profile preparation and watch it come up.

#include "ApplicationLibrary/home/KelvraHomeViewModel.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosure.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/core/TimeLimit.h"
#include "Library/tunnel/KelvraSystemExtensionActivation.h"
#include "Library/tunnel/TunnelControl.h"
#include "Library/tunnel/TunnelError.h"

#include <QPointer>

namespace kelvra {
namespace {

void logConnect(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("connect"), message); }
void logVpn(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("vpn"), message); }

// Both ways of stopping a running tunnel from the button store this same text as the last
// disconnect reason.
const QString kUserRequested = QStringLiteral("user requested");
const QString kStartTimeout = QStringLiteral("start timeout");

// Reasserting counts as running, so toggleTunnel stops such a tunnel and the start watch takes it
// for a successful start.
bool isRunning(TunnelStatus status) { return status == TunnelStatus::connected || status == TunnelStatus::reasserting; }

// An exception_ptr cannot be inspected directly, so the error is thrown again and sorted by type.
// The pointer must not be null, because rethrowing a null one is undefined; runStartOrStop calls
// this after its own null check.
bool awaitsApproval(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const KelvraSystemExtensionActivation::Failure& failure) {
        // Any other failure code of the activation gives false, so the settings open for a pending
        // approval alone.
        return failure.failureCode() == KelvraSystemExtensionActivation::Failure::approvalPending;
    } catch (...) {
        return false;
    }
}

// The start's preparation failed to give the selected region an engine profile.
DomainError preparationFailure(const QString& description) { return DomainError(QStringLiteral("KelvraProfile"), 1, description); }

// Counts a running preparation for as long as it lives; `count` belongs to `owner`, which
// may go while the preparation waits.
class PreparationMark {
public:
    // The mark adds to the count instead of setting a flag, so two overlapping preparations read 2
    // and the first to end leaves 1.
    PreparationMark(const QObject* owner, int& count) : m_owner(owner), m_count(count) { ++m_count; }
    ~PreparationMark()
    {
        // The count is a member of the owner, so once the owner is gone the reference dangles and
        // must not be touched.
        if (m_owner) {
            --m_count;
        }
    }
    // A copy would lower the count a second time without having raised it.
    PreparationMark(const PreparationMark&) = delete;
    PreparationMark& operator=(const PreparationMark&) = delete;

private:
    QPointer<const QObject> m_owner;
    int& m_count;
};

} // namespace

void KelvraHomeViewModel::logButtonState()
{
    // The status is read once, so the logged status and the mode derived from it describe the same
    // moment.
    const TunnelStatus status = m_environment.tunnel.status();
    logConnect(QStringLiteral("button_state_resolved status=%1 mode=%2")
                   .arg(rawValue(status))
                   .arg(journalName(connectButtonState(status).buttonMode)));
}

QCoro::Task<void> KelvraHomeViewModel::awaitWithinLimit(std::chrono::milliseconds limit, QCoro::Task<void> operation)
{
    // The text is copied before the wait, because the model may be gone when the limit runs out
    // and strings() could no longer be called.
    const QString timedOut = strings().connectionError;
    if (!co_await awaitWithin(limit, std::move(operation))) {
        throw TunnelError(TunnelError::timedOut, timedOut);
    }
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle, so the caller does not wait for the press to finish.
void KelvraHomeViewModel::connectButtonAction(KelvraConnectButtonState state) { connectButtonTapped(std::move(state)); }

QCoro::Task<void> KelvraHomeViewModel::rerunConnectAction()
{
    // The button state is worked out anew here, since the one from the earlier press may no longer
    // hold.
    co_await connectButtonTapped(connectButtonState());
}

QCoro::Task<void> KelvraHomeViewModel::connectButtonTapped(KelvraConnectButtonState state)
{
    QPointer<KelvraHomeViewModel> self(this);
    TunnelControl& tunnel = m_environment.tunnel;
    const TunnelStatus status = tunnel.status();
    logConnect(QStringLiteral("connect_button_pressed status=%1").arg(rawValue(status)));

    // This check comes before the one for connected, so a tunnel that is busy while still
    // connected goes to stopAll and not through toggleTunnel.
    if (tunnel.isBusy() || status == TunnelStatus::connecting || status == TunnelStatus::reasserting) {
        try {
            co_await awaitWithinLimit(limits().stopLimit, tunnel.stopAll());
        } catch (...) {
            // The model may have gone during the wait, so self is tested before any member is
            // used. A cancellation is no failure to show.
            if (self && !isCancellation(std::current_exception())) {
                setConnectError(describeError(std::current_exception()));
            }
        }
        co_return;
    }
    if (status == TunnelStatus::connected) {
        logConnect(QStringLiteral("disconnect_button_pressed"));
        logConnect(QStringLiteral("disconnect_toggle_called"));
        setLastDisconnectReason(kUserRequested);
        co_await toggleTunnel();
        co_return;
    }
    // A stop is already under way, so the press changes nothing.
    if (status == TunnelStatus::disconnecting) {
        co_return;
    }
    // The disclosure stands after the stopping branches, so a tunnel can be stopped without
    // accepting it. This press ends here; a later one has to pass the same check.
    if (!KelvraVPNDisclosure::accepted()) {
        setPresented(KelvraHomeSheet::vpnDisclosure, true);
        co_return;
    }
    switch (state.buttonMode) {
    case KelvraConnectButtonMode::disabled:
        logConnect(QStringLiteral("connect_blocked_profile_not_ready"));
        logConnect(QStringLiteral("connect_blocked_reason reason=profile_not_ready"));
        // A block reason carried by the button state wins; without one the text comes from the
        // current state of the regions.
        setConnectError(state.blockReason.value_or(KelvraProfileLifecycle::State(m_environment.regions).statusText(strings())));
        break;
    case KelvraConnectButtonMode::connect:
        logConnect(QStringLiteral("connect_button_mode_connect"));
        co_await toggleTunnel();
        break;
    // Running and changing tunnels were dealt with above from the live status, so a state that
    // still names these modes is out of date and is ignored.
    case KelvraConnectButtonMode::disconnect:
    case KelvraConnectButtonMode::transition:
        break;
    }
}

QCoro::Task<void> KelvraHomeViewModel::toggleTunnel()
{
    // The previous error goes first, so a new attempt does not start under an old message. In a
    // status that is neither running nor disconnected this is the whole effect.
    setConnectError(std::nullopt);
    const TunnelStatus status = m_environment.tunnel.status();
    if (isRunning(status)) {
        co_await stopTunnelForToggle();
    } else if (status == TunnelStatus::disconnected) {
        co_await startTunnelForToggle();
    }
}

QCoro::Task<void> KelvraHomeViewModel::stopTunnelForToggle()
{
    QPointer<KelvraHomeViewModel> self(this);
    TunnelControl& tunnel = m_environment.tunnel;
    logVpn(QStringLiteral("vpn_stop_requested"));
    setLastDisconnectReason(kUserRequested);
    // False covers failure, cancellation and a model that has gone, so true also means that
    // members may still be used on the next line.
    if (!co_await runStartOrStop(limits().stopLimit, tunnel.stop())) {
        co_return;
    }
    co_await tunnel.refreshStatus();
    // The stop returning without error is not taken as proof; the journal line needs a fresh
    // status of disconnected.
    if (self && tunnel.status() == TunnelStatus::disconnected) {
        logVpn(QStringLiteral("vpn_stopped"));
    }
}

QCoro::Task<void> KelvraHomeViewModel::startTunnelForToggle()
{
    QPointer<KelvraHomeViewModel> self(this);
    TunnelControl& tunnel = m_environment.tunnel;
    logVpn(QStringLiteral("vpn_start_requested"));
    // The closure holds the model weakly, because the tunnel may run the preparation after the
    // model has gone.
    const bool started = co_await runStartOrStop(limits().startLimit, tunnel.connect([self]() -> QCoro::Task<void> {
        if (!self) {
            // Throwing, where a plain return would pass for a finished preparation, reports that
            // nothing was prepared.
            throw CancelledError();
        }
        co_await self->prepareForConnect();
    }));
    if (!started) {
        co_return;
    }
    co_await tunnel.reload();
    if (self) {
        // A finished connect call does not yet mean a running tunnel, so its coming up is watched
        // separately.
        co_await waitForTunnelStatus();
    }
}

// A failed start or stop: the reason under the button, the report's last connect error, the
// journal line, and the approval settings when the tunnel service waits for the user. A
// cancelled one ends silently.
QCoro::Task<bool> KelvraHomeViewModel::runStartOrStop(std::chrono::milliseconds limit, QCoro::Task<void> operation)
{
    QPointer<KelvraHomeViewModel> self(this);
    std::exception_ptr error;
    try {
        co_await awaitWithinLimit(limit, std::move(operation));
    } catch (...) {
        // The error is kept for later because C++ does not allow co_await inside a catch block,
        // and the handling below has to wait for a reload.
        error = std::current_exception();
    }
    // This test precedes even the success result, since callers go on to use members when they get
    // true.
    if (!self) {
        co_return false;
    }
    if (!error) {
        co_return true;
    }
    if (isCancellation(error)) {
        co_return false;
    }
    // The report gets the general connection text, while the button gets the description of this
    // particular error.
    m_environment.diagnostics.lastConnectError = strings().connectionError;
    logVpn(QStringLiteral("tun_failed reason=connect_error"));
    setConnectError(describeError(error));
    co_await m_environment.tunnel.reload();
    // The reload was another wait, so self is tested again. The settings callback is optional and
    // may be empty.
    if (self && awaitsApproval(error) && m_environment.openApprovalSettings) {
        m_environment.openApprovalSettings();
    }
    co_return false;
}

QCoro::Task<void> KelvraHomeViewModel::prepareForConnect()
{
    QPointer<KelvraHomeViewModel> self(this);
    // The mark lasts until this coroutine ends, by return or by throw. While it does,
    // reconnectAfterProfileListChange leaves the tunnel alone.
    PreparationMark mark(this, m_connectPreparations);
    KelvraRegionManager& regions = m_environment.regions;
    if (!regions.profileReady()) {
        co_await regions.refresh();
        if (!self) {
            throw CancelledError();
        }
        // A refresh that ends normally may still have produced no profile, so readiness is asked
        // again before going on.
        if (!regions.profileReady()) {
            throw preparationFailure(regions.profilePrepareError().value_or(strings().connectionError));
        }
    }
    // The policy is applied on every start, also when the profile was ready and no refresh was
    // needed.
    co_await regions.applyRoutingPolicy(m_environment.routing.policy());
}

// Polls until the tunnel is active, is no longer wanted or the polls run out. With startWatchPolls
// at 3 there are three rounds of refresh and sleep, then a fourth refresh decides the outcome.
QCoro::Task<void> KelvraHomeViewModel::waitForTunnelStatus()
{
    QPointer<KelvraHomeViewModel> self(this);
    TunnelControl& tunnel = m_environment.tunnel;
    // The token is copied into the coroutine, so the sleep does not depend on a member of a model
    // that may go.
    const CancellationToken lifetime = m_lifetime;
    for (int waits = 0;;) {
        // When the tunnel is no longer meant to run, the watch ends without reporting a timeout.
        if (!self || !tunnel.desiredRunning()) {
            co_return;
        }
        co_await tunnel.refreshStatus();
        if (!self) {
            co_return;
        }
        const TunnelStatus status = tunnel.status();
        // Any active status ends the watch, but the journal line is written just for connected or
        // reasserting.
        if (isActive(status)) {
            if (isRunning(status)) {
                logVpn(QStringLiteral("ne_connected traffic_health=unknown"));
            }
            co_return;
        }
        try {
            co_await sleepFor(limits().startWatchInterval, lifetime);
        } catch (const CancelledError&) {
            // A wait cut short counts as a completed one.
        }
        if (!self) {
            co_return;
        }
        // The count is raised before an equality test, so startWatchPolls has to be at least 1.
        if (++waits == limits().startWatchPolls) {
            break;
        }
    }
    // The last status read is one sleep old by now, so it is refreshed before a timeout is
    // declared.
    co_await tunnel.refreshStatus();
    if (!self) {
        co_return;
    }
    const TunnelStatus status = tunnel.status();
    if (isRunning(status)) {
        logVpn(QStringLiteral("ne_connected traffic_health=unknown"));
    } else if (status == TunnelStatus::disconnected) {
        m_environment.diagnostics.lastConnectError = kStartTimeout;
        logVpn(QStringLiteral("tun_failed reason=start_timeout"));
        // The user pressed Connect and nothing came of it: say so under the button.
        setConnectError(strings().connectionError);
    }
}

} // namespace kelvra
