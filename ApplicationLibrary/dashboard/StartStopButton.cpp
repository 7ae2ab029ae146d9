#include "ApplicationLibrary/dashboard/StartStopButton.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/StartServiceReportingFailure.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <cmath>

namespace kelvra {

namespace {

bool stops(TunnelStatus status) { return status != TunnelStatus::invalid && status != TunnelStatus::disconnected; }

bool showsRuntime(TunnelStatus status) { return status == TunnelStatus::connected || status == TunnelStatus::reasserting; }

} // namespace

StartStopButton::StartStopButton(ExtensionEnvironments& environments, bool showsRuntimeDuration, QWidget* parent)
    : QWidget(parent)
    , m_environments(environments)
    , m_showsRuntimeDuration(showsRuntimeDuration)
    , m_button(new QToolButton)
    , m_runtime(new QLabel)
    , m_alerts(new BaseViewModel(this))
    , m_currentTime(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("dashboard.startStop"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_runtime->setObjectName(QStringLiteral("dashboard.startStop.runtime"));
    m_runtime->setTextFormat(Qt::PlainText);
    m_runtime->setFont(FormTextStyle::monospacedCaption());
    FormTextStyle::makeSecondary(m_runtime);
    m_button->setObjectName(QStringLiteral("dashboard.startStop.button"));
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setAutoRaise(true);
    row->addWidget(m_runtime);
    row->addWidget(m_button);
    AlertPresenter::attach(this, m_alerts);
    connect(m_button, &QToolButton::clicked, this, [this] { press(); });
    connect(&environments, &ExtensionEnvironments::extensionProfileChanged, this, &StartStopButton::watchProfile);
    connect(&environments, &ExtensionEnvironments::profileListEmptyChanged, this, &StartStopButton::refresh);
    m_timer.setInterval(1000);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &StartStopButton::tick);
    m_timer.start();
    watchProfile();
}

std::optional<QString> StartStopButton::runtimeText(double elapsedSeconds)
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

void StartStopButton::watchProfile()
{
    if (m_profile) {
        disconnect(m_profile, nullptr, this, nullptr);
    }
    m_profile = m_environments.extensionProfile();
    if (m_profile) {
        connect(m_profile, &ExtensionProfile::statusChanged, this, [this](TunnelStatus status) { statusChanged(status); });
        connect(m_profile, &ExtensionProfile::connectedDateChanged, this, &StartStopButton::refresh);
    }
    refresh();
}

void StartStopButton::refresh()
{
    const TunnelStatus status = m_profile ? m_profile->status() : TunnelStatus::invalid;
    const bool on = m_profile && stops(status);
    const QString title = DashboardWords::standard(on ? DashboardWords::stop : DashboardWords::start);
    m_button->setIcon(KelvraIcons::icon(on ? QStringLiteral("stop.fill") : QStringLiteral("play.fill")));
    m_button->setToolTip(title);
    m_button->setAccessibleName(title);
    m_button->setText(title);
    const bool usable = m_profile
        && (status == TunnelStatus::disconnected || status == TunnelStatus::connecting || status == TunnelStatus::connected
            || status == TunnelStatus::reasserting);
    m_button->setEnabled(usable);
    setEnabled(!m_environments.profileListEmpty());

    std::optional<QString> runtime;
    if (m_profile && showsRuntime(status)) {
        if (const std::optional<QDateTime> connected = m_profile->connectedDate()) {
            const double elapsed = Variant::screenshotMode ? 3600.0 : connected->msecsTo(m_currentTime) / 1000.0;
            runtime = runtimeText(elapsed);
        }
    }
    m_runtime->setVisible(runtime.has_value());
    m_runtime->setText(runtime.value_or(QString()));
}

void StartStopButton::tick()
{
    if (Variant::screenshotMode) {
        return;
    }
    m_currentTime = QDateTime::currentDateTime();
    refresh();
}

QCoro::Task<void> StartStopButton::press()
{
    ExtensionProfile* profile = m_profile;
    if (!profile) {
        co_return;
    }
    if (stops(profile->status())) {
        co_await stop(profile);
    } else {
        co_await start(profile);
    }
}

QCoro::Task<void> StartStopButton::start(ExtensionProfile* profile)
{
    QPointer<StartStopButton> self(this);
    QPointer<ExtensionProfile> guarded(profile);
    m_isStarting = true;
    try {
        co_await profile->start();
    } catch (...) {
        if (self) {
            m_isStarting = false;
            m_alerts->presentError(std::current_exception(), DashboardWords::startService);
        }
    }
}

QCoro::Task<void> StartStopButton::stop(ExtensionProfile* profile)
{
    QPointer<StartStopButton> self(this);
    // The user wants the tunnel down: the start under way must not start it again when it
    // falls to disconnected.
    m_isStarting = false;
    try {
        co_await profile->stop();
    } catch (...) {
        if (self) {
            m_alerts->presentError(std::current_exception(), DashboardWords::stopService);
        }
    }
}

QCoro::Task<void> StartStopButton::statusChanged(TunnelStatus status)
{
    QPointer<StartStopButton> self(this);
    refresh();
    if (!m_isStarting) {
        co_return;
    }
    if (status == TunnelStatus::disconnected) {
        m_isStarting = false;
        std::optional<AlertState> alert = co_await startServiceReportingFailure(m_profile);
        if (self && alert) {
            m_alerts->setAlert(std::move(alert));
        }
    } else if (showsRuntime(status)) {
        m_isStarting = false;
        m_environments.connectCommandClient();
    }
}

} // namespace kelvra
