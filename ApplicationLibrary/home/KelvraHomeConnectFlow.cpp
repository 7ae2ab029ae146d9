/*
 * Turns a press of the connect button into a stop, a start, a disclosure request or an
 * explanation, judged by the tunnel's live status first and the drawn button state last. A start
 * runs through toggleTunnel, the tunnel's connect with prepareForConnect as its callback, a reload
 * and then a polling watch. Failures meet in runStartOrStop or stopShowingFailure, which set the
 * text under the button. Profile list changes arrive separately and may restart the tunnel, unless
 * a start's preparation is counted as running. The coroutines can outlive the object, so members
 * may be touched after a suspension only once the guard pointer is checked.
 */
#include "ApplicationLibrary/home/KelvraHomeConnectFlow.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/regions/KelvraReconnectHelper.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosure.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/tunnel/KelvraSystemExtensionActivation.h"
#include "Library/tunnel/TunnelControl.h"

#include <QPointer>

namespace kelvra {
namespace {

void logConnect(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("connect"), message); }
void logVpn(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("vpn"), message); }

const QString kUserRequested = QStringLiteral("user requested");
const QString kStartTimeout = QStringLiteral("start timeout");

bool isRunning(TunnelStatus status) { return status == TunnelStatus::connected || status == TunnelStatus::reasserting; }

// Rethrows the stored exception to test its type, so the pointer must not be null. Any other
// failure counts as not waiting for approval.
bool awaitsApproval(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const KelvraSystemExtensionActivation::Failure& failure) {
        return failure.failureCode() == KelvraSystemExtensionActivation::Failure::approvalPending;
    } catch (...) {
        return false;
    }
}

// The start's preparation failed to give the selected region an engine profile.
DomainError preparationFailure(const QString& description) { return DomainError(QStringLiteral("KelvraProfile"), 1, description); }

// Counts a running preparation for as long as it lives. It shares the count, because a
// preparation may end after the flow that started it is gone.
class PreparationMark {
public:
    explicit PreparationMark(std::shared_ptr<int> count) : m_count(std::move(count)) { ++*m_count; }
    ~PreparationMark() { --*m_count; }
    // A copy would lower the count a second time on destruction, without having raised it.
    PreparationMark(const PreparationMark&) = delete;
    PreparationMark& operator=(const PreparationMark&) = delete;

private:
    std::shared_ptr<int> m_count;
};

} // namespace

KelvraHomeConnectFlow::KelvraHomeConnectFlow(const KelvraHomeEnvironment& environment, const KelvraLanguage& language, QObject* parent)
    : QObject(parent)
    , m_environment(environment)
    , m_language(language)
{
}

KelvraHomeConnectFlow::~KelvraHomeConnectFlow() { m_lifetime.cancel(); }

KelvraStrings KelvraHomeConnectFlow::strings() const { return KelvraStringCatalog::strings(m_language); }

void KelvraHomeConnectFlow::setConnectError(std::optional<QString> text)
{
    if (m_connectError != text) {
        m_connectError = std::move(text);
        Q_EMIT connectErrorChanged();
    }
}

QCoro::Task<void> KelvraHomeConnectFlow::connectButtonTapped(KelvraConnectButtonState state)
{
    TunnelControl& tunnel = m_environment.tunnel;
    const TunnelStatus status = tunnel.status();
    logConnect(QStringLiteral("connect_button_pressed status=%1").arg(rawValue(status)));

    // This test comes before the others so that a press during a start or another running
    // operation cancels it instead of toggling. The result can be dropped because a failure is
    // already shown by then.
    if (tunnel.isBusy() || status == TunnelStatus::connecting || status == TunnelStatus::reasserting) {
        co_await stopShowingFailure(tunnel.stopAll());
        co_return;
    }
    if (status == TunnelStatus::connected) {
        logConnect(QStringLiteral("disconnect_button_pressed"));
        logConnect(QStringLiteral("disconnect_toggle_called"));
        m_environment.diagnostics.lastDisconnectReason = kUserRequested;
        co_await toggleTunnel();
        co_return;
    }
    if (status == TunnelStatus::disconnecting) {
        co_return;
    }
    // Checked after the stop branches, so a tunnel that is up can be stopped without the
    // disclosure. The press ends with the signal; nothing here resumes the connection after
    // acceptance.
    if (!KelvraVPNDisclosure::accepted()) {
        Q_EMIT disclosureRequired();
        co_return;
    }
    switch (state.buttonMode) {
    case KelvraConnectButtonMode::disabled:
        logConnect(QStringLiteral("connect_blocked_profile_not_ready"));
        logConnect(QStringLiteral("connect_blocked_reason reason=profile_not_ready"));
        // The reason drawn with the button wins; without one, the text is worked out from the
        // regions' present state.
        setConnectError(state.blockReason.value_or(KelvraProfileLifecycle::State(m_environment.regions).statusText(strings())));
        break;
    case KelvraConnectButtonMode::connect:
        logConnect(QStringLiteral("connect_button_mode_connect"));
        co_await toggleTunnel();
        break;
    case KelvraConnectButtonMode::disconnect:
    // Stopping was decided above from the live status, so a button drawn in one of these modes has
    // nothing left to do here.
    case KelvraConnectButtonMode::transition:
        break;
    }
}

// Clears the old error first, even if nothing follows: while the tunnel is connecting or
// disconnecting, neither branch runs.
QCoro::Task<void> KelvraHomeConnectFlow::toggleTunnel()
{
    setConnectError(std::nullopt);
    const TunnelStatus status = m_environment.tunnel.status();
    if (isRunning(status)) {
        co_await stopTunnelForToggle();
    } else if (status == TunnelStatus::disconnected) {
        co_await startTunnelForToggle();
    }
}

QCoro::Task<void> KelvraHomeConnectFlow::stopTunnelForToggle()
{
    QPointer<KelvraHomeConnectFlow> self(this);
    TunnelControl& tunnel = m_environment.tunnel;
    logVpn(QStringLiteral("vpn_stop_requested"));
    m_environment.diagnostics.lastDisconnectReason = kUserRequested;
    if (!co_await runStartOrStop(tunnel.stop())) {
        co_return;
    }
    co_await tunnel.refreshStatus();
    if (self && tunnel.status() == TunnelStatus::disconnected) {
        logVpn(QStringLiteral("vpn_stopped"));
    }
}

QCoro::Task<void> KelvraHomeConnectFlow::startTunnelForToggle()
{
    QPointer<KelvraHomeConnectFlow> self(this);
    TunnelControl& tunnel = m_environment.tunnel;
    logVpn(QStringLiteral("vpn_start_requested"));
    const bool started = co_await runStartOrStop(tunnel.connect([self]() -> QCoro::Task<void> {
        if (!self) {
            // Throwing makes the start end as cancelled; a plain return would pass for a finished
            // preparation.
            throw CancelledError();
        }
        co_await self->prepareForConnect();
    }));
    // False can also mean that the flow is gone, so nothing may be touched after it.
    if (!started) {
        co_return;
    }
    co_await tunnel.reload();
    if (self) {
        co_await waitForTunnelStatus();
    }
}

// A failed start or stop: the reason under the button, the report's last connect error, the
// journal line, and the approval settings when the tunnel service waits for the user. A
// cancelled one ends silently. No time limit of its own: every wait of the tunnel door on
// kelvra-system has one, and a press while the operation runs cancels it.
QCoro::Task<bool> KelvraHomeConnectFlow::runStartOrStop(QCoro::Task<void> operation)
{
    QPointer<KelvraHomeConnectFlow> self(this);
    // The exception is carried out of the handler because the handling below has to await a
    // reload, and co_await is not allowed inside a catch block.
    std::exception_ptr error;
    try {
        co_await std::move(operation);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    if (!error) {
        co_return true;
    }
    if (isCancellation(error)) {
        co_return false;
    }
    // The report gets the general connection text, while the label under the button gets the
    // description of this particular error.
    m_environment.diagnostics.lastConnectError = strings().connectionError;
    logVpn(QStringLiteral("tun_failed reason=connect_error"));
    setConnectError(describeError(error));
    co_await m_environment.tunnel.reload();
    if (self && awaitsApproval(error) && m_environment.openApprovalSettings) {
        m_environment.openApprovalSettings();
    }
    co_return false;
}

QCoro::Task<void> KelvraHomeConnectFlow::prepareForConnect()
{
    QPointer<KelvraHomeConnectFlow> self(this);
    // Lives until the coroutine ends, by return or by exception, so a profile list change caused
    // by the refresh below finds the count above zero and does not restart the tunnel.
    PreparationMark mark(m_connectPreparations);
    KelvraRegionManager& regions = m_environment.regions;
    if (!regions.profileReady()) {
        co_await regions.refresh();
        if (!self) {
            throw CancelledError();
        }
        // A refresh can finish without yielding a profile, so readiness is tested again. The
        // exception passes through the tunnel's connect, and its text is the regions' own error
        // when there is one.
        if (!regions.profileReady()) {
            throw preparationFailure(regions.profilePrepareError().value_or(strings().connectionError));
        }
    }
    // Applied even when the profile was ready from the start, because the routing policy may have
    // changed since then.
    co_await regions.applyRoutingPolicy(m_environment.routing.policy());
}

// Refreshes the status, then sleeps, up to startWatchPolls times. With the defaults, 150 waits of
// 100 ms make about 15 seconds, plus the time the refreshes take. The count is compared after a
// wait, so the limit has to be at least 1.
QCoro::Task<void> KelvraHomeConnectFlow::waitForTunnelStatus()
{
    QPointer<KelvraHomeConnectFlow> self(this);
    TunnelControl& tunnel = m_environment.tunnel;
    const CancellationToken lifetime = m_lifetime;
    for (int waits = 0;;) {
        // Once the tunnel is no longer wanted, the watch ends without reporting a timeout, since
        // staying disconnected is then the expected outcome.
        if (!self || !tunnel.desiredRunning()) {
            co_return;
        }
        co_await tunnel.refreshStatus();
        if (!self) {
            co_return;
        }
        const TunnelStatus status = tunnel.status();
        // Any active status ends the watch, but the journal line is written only if the tunnel is
        // already running; one still coming up ends it silently.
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
        if (++waits == limits().startWatchPolls) {
            break;
        }
    }
    // The loop leaves straight after a sleep, so one more refresh catches a change made during
    // that last wait before a timeout is declared.
    co_await tunnel.refreshStatus();
    if (!self) {
        co_return;
    }
    const TunnelStatus status = tunnel.status();
    if (isRunning(status)) {
        logVpn(QStringLiteral("ne_connected traffic_health=unknown"));
    } else if (status == TunnelStatus::disconnected) {
        m_environment.diagnostics.lastConnectError = kStartTimeout;
        // The journal and the report tell of it; the button shows Connect again.
        logVpn(QStringLiteral("tun_failed reason=start_timeout"));
    }
}

QCoro::Task<bool> KelvraHomeConnectFlow::stopTunnel() { return stopShowingFailure(m_environment.tunnel.stop()); }

QCoro::Task<bool> KelvraHomeConnectFlow::stopShowingFailure(QCoro::Task<void> stop)
{
    QPointer<KelvraHomeConnectFlow> self(this);
    try {
        co_await std::move(stop);
    } catch (...) {
        // A cancelled one shows as well: this stop is what the press or the recovery asked
        // for, and the tunnel may still run.
        if (self) {
            setConnectError(describeError(std::current_exception()));
        }
        co_return false;
    }
    // True tells of the stop alone, not that the flow still exists, unlike runStartOrStop; callers
    // need their own guard.
    co_return true;
}

void KelvraHomeConnectFlow::handleProfileListRevisionChange(qint64 revision)
{
    if (revision <= 0) {
        return;
    }
    // The task is not awaited: it runs on by itself after this returns. The generation is read now
    // so that the task can tell whether something else has acted on the tunnel in the meantime.
    reconnectAfterProfileListChange(m_environment.tunnel.generation());
}

// A start's own preparation may change the profile list; the tunnel it is starting then
// takes the new profile anyway, so restarting it would only break the start.
QCoro::Task<void> KelvraHomeConnectFlow::reconnectAfterProfileListChange(quint64 generation)
{
    QPointer<KelvraHomeConnectFlow> self(this);
    QPointer<TunnelControl> tunnel(&m_environment.tunnel);
    co_await tunnel->reload();
    // The order matters: the flow and the tunnel are checked before either is used, as each may
    // have gone during the reload. A new generation, a busy tunnel or a running preparation means
    // another operation is in charge, and the restart is dropped.
    if (!self || !tunnel || tunnel->generation() != generation || tunnel->isBusy() || *m_connectPreparations > 0) {
        co_return;
    }
    // A stopped tunnel stays stopped; the reload above is all it gets.
    if (tunnel->hasProfile() && isActive(tunnel->status())) {
        co_await KelvraReconnectHelper::reconnect(
            *tunnel, KelvraReconnectReason::subscriptionProfileUpdate, limits().reconnect, m_lifetime);
    }
}

} // namespace kelvra
