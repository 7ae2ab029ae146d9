/*
 * Follows the running profile's status and turns it into what a start and stop control needs:
 * which action is next, whether it is allowed, and the running time. Signals from the status
 * object update a one-second timer and are passed on as changed(), after which the view reads the
 * getters again. A press starts or stops the profile through coroutines. The flag m_isStarting
 * links start(), stop() and statusChanged(): it marks a start whose outcome is not yet known, so
 * that a fall back to disconnected can be told from an ordinary stop.
 */
#include "ApplicationLibrary/dashboard/StartStopViewModel.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/StartServiceReportingFailure.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/RunningProfileStatus.h"

#include <cmath>

namespace kelvra {
namespace {

// Statuses in between, such as connecting, count as on, so a press during them stops the tunnel.
bool stopsIn(TunnelStatus status) { return status != TunnelStatus::invalid && status != TunnelStatus::disconnected; }

bool showsRuntime(TunnelStatus status) { return status == TunnelStatus::connected || status == TunnelStatus::reasserting; }

} // namespace

StartStopViewModel::StartStopViewModel(ExtensionEnvironments& environments, QObject* parent)
    : BaseViewModel(parent)
    , m_environments(environments)
    , m_running(new RunningProfileStatus(environments, this))
    , m_currentTime(QDateTime::currentDateTime())
{
    connect(m_running, &RunningProfileStatus::profileChanged, this, &StartStopViewModel::profileReplaced);
    connect(m_running, &RunningProfileStatus::statusChanged, this, [this](TunnelStatus status) { statusChanged(status); });
    connect(m_running, &RunningProfileStatus::connectedDateChanged, this, [this] {
        followRuntime();
        Q_EMIT changed();
    });
    connect(&environments, &ExtensionEnvironments::profileListEmptyChanged, this, &StartStopViewModel::changed);
    m_timer.setInterval(1000);
    // A coarse timer may drift by 5 %, which would make the seconds advance unevenly.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StartStopViewModel::tick);
    // The tunnel may be up already when the model is made, and then no signal would start the
    // timer.
    followRuntime();
}

// 65 seconds give "1:05" and 3725 give "1:02:05"; hours appear from 3600 on and fractions are cut
// off. A negative time, as after the clock was set back, gives no text. The upper bound lies just
// below the largest qint64, so the conversion cannot overflow.
std::optional<QString> StartStopViewModel::runtimeText(double elapsedSeconds)
{
    if (std::isnan(elapsedSeconds) || elapsedSeconds < 0 || elapsedSeconds >= 9.2e18) {
        return std::nullopt;
    }
    const qint64 seconds = qint64(elapsedSeconds);
    const qint64 minutes = (seconds / 60) % 60;
    const qint64 rest = seconds % 60;
    if (seconds < 3600) {
        return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

TunnelStatus StartStopViewModel::status() const { return m_running->status(); }

ExtensionProfile* StartStopViewModel::profile() const { return m_running->profile(); }

bool StartStopViewModel::stops() const { return profile() && stopsIn(status()); }

// Narrower than stops(): a status outside this list, such as invalid, leaves the button disabled
// even though a profile exists.
bool StartStopViewModel::isUsable() const
{
    const TunnelStatus now = status();
    return profile()
        && (now == TunnelStatus::disconnected || now == TunnelStatus::connecting || now == TunnelStatus::connected
            || now == TunnelStatus::reasserting);
}

bool StartStopViewModel::isAvailable() const { return !m_environments.profileListEmpty(); }

std::optional<QString> StartStopViewModel::runtime() const
{
    if (!profile() || !showsRuntime(status())) {
        return std::nullopt;
    }
    const std::optional<QDateTime> connected = profile()->connectedDate();
    if (!connected) {
        return std::nullopt;
    }
    // Screenshot mode shows a constant "1:00:00". Otherwise the time is measured to m_currentTime,
    // which moves only with the timer, so repeated reads between two ticks agree.
    const double elapsed = Variant::screenshotMode ? 3600.0 : connected->msecsTo(m_currentTime) / 1000.0;
    return runtimeText(elapsed);
}

void StartStopViewModel::profileReplaced()
{
    followRuntime();
    Q_EMIT changed();
}

// Starts or stops the timer only when the need for it changes. Starting a running QTimer again
// would restart its interval, and frequent signals could then hold back the next tick.
void StartStopViewModel::followRuntime()
{
    const bool shown = profile() && showsRuntime(status()) && profile()->connectedDate();
    if (shown == m_timer.isActive()) {
        return;
    }
    if (shown) {
        // The time may be long past since the last tick: the first runtime shown is current.
        m_currentTime = QDateTime::currentDateTime();
        m_timer.start();
    } else {
        m_timer.stop();
    }
}

void StartStopViewModel::tick()
{
    if (Variant::screenshotMode) {
        return;
    }
    m_currentTime = QDateTime::currentDateTime();
    Q_EMIT changed();
}

// Asks the profile itself for its status, not the status object, and holds the pointer in a local
// so that check and action concern the same profile.
QCoro::Task<void> StartStopViewModel::press()
{
    ExtensionProfile* profile = this->profile();
    if (!profile) {
        co_return;
    }
    if (stopsIn(profile->status())) {
        co_await stop(profile);
    } else {
        co_await start(profile);
    }
}

QCoro::Task<void> StartStopViewModel::start(ExtensionProfile* profile)
{
    QPointer<StartStopViewModel> self(this);
    // Set before the wait, because status changes can arrive while start() is still suspended.
    // After a normal return it stays set until statusChanged() sees the tunnel connected or
    // disconnected.
    m_isStarting = true;
    try {
        co_await profile->start();
    } catch (...) {
        // The model may be destroyed during the wait; the QPointer is then null and no member may
        // be touched.
        if (self) {
            m_isStarting = false;
            presentError(std::current_exception(), DashboardWords::startService);
        }
    }
}

QCoro::Task<void> StartStopViewModel::stop(ExtensionProfile* profile)
{
    QPointer<StartStopViewModel> self(this);
    // The user wants the tunnel down: the start under way must not start it again when it
    // falls to disconnected.
    m_isStarting = false;
    try {
        co_await profile->stop();
    } catch (...) {
        if (self) {
            presentError(std::current_exception(), DashboardWords::stopService);
        }
    }
}

// Ends a pending start. Connected or reasserting means success, and the command client is
// connected; disconnected means the start failed, and the service is started once more to obtain
// the error for the alert. Other statuses, such as connecting, leave the flag set and wait for the
// next change.
QCoro::Task<void> StartStopViewModel::statusChanged(TunnelStatus status)
{
    QPointer<StartStopViewModel> self(this);
    followRuntime();
    Q_EMIT changed();
    if (!m_isStarting) {
        co_return;
    }
    if (status == TunnelStatus::disconnected) {
        // Cleared before the wait, so that another fall to disconnected during this second attempt
        // does not begin a third.
        m_isStarting = false;
        std::optional<AlertState> alert = co_await startServiceReportingFailure(profile());
        if (self && alert) {
            setAlert(std::move(alert));
        }
    } else if (showsRuntime(status)) {
        m_isStarting = false;
        m_environments.connectCommandClient();
    }
}

} // namespace kelvra
