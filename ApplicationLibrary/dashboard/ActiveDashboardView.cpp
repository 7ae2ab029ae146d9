/*
 * Shows a loading widget until the view model is ready, then the card grid, and decides when the
 * command client connects and the proxy state is read. refresh() picks the page and creates the
 * grid once. Both showEvent() and refresh() lead to appear(), since either the window or the data
 * may be ready first; m_appeared lets it act once per showing. Until the grid exists, m_overview
 * is null and update signals and status changes do nothing.
 */
#include "ApplicationLibrary/dashboard/ActiveDashboardView.h"

#include "ApplicationLibrary/dashboard/DashboardProgress.h"
#include "ApplicationLibrary/dashboard/DashboardViewModel.h"
#include "ApplicationLibrary/dashboard/OverviewView.h"
#include "ApplicationLibrary/dashboard/WindowReturnWatch.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"

#include <QStackedLayout>

namespace kelvra {

namespace {

// Wider than connected: each status except these two counts as running.
bool isRunning(TunnelStatus status) { return status != TunnelStatus::invalid && status != TunnelStatus::disconnected; }

} // namespace

ActiveDashboardView::ActiveDashboardView(ExtensionEnvironments& environments, ExtensionProfile* profile,
    DashboardViewModel* coordinator, DashboardCardConfiguration* configuration, QWidget* parent)
    : QWidget(parent)
    , m_environments(environments)
    , m_profile(profile)
    , m_coordinator(coordinator)
    , m_configuration(configuration)
    , m_stack(new QStackedLayout(this))
    , m_loading(dashboardProgress())
{
    setObjectName(QStringLiteral("dashboard.active"));
    m_stack->addWidget(m_loading);
    connect(coordinator, &DashboardViewModel::isLoadingChanged, this, &ActiveDashboardView::refresh);
    if (profile) {
        connect(profile, &ExtensionProfile::statusChanged, this, &ActiveDashboardView::statusChanged);
    }
    connect(&environments, &ExtensionEnvironments::profileUpdate, this, [this] {
        if (m_overview && m_coordinator) {
            m_coordinator->reload();
        }
    });
    connect(&environments, &ExtensionEnvironments::selectedProfileUpdate, this, [this] {
        if (m_overview && m_coordinator) {
            m_coordinator->takeSelectedProfile();
        }
    });
    // Waits for the view model to have taken the profile before asking for the proxy state again.
    connect(coordinator, &DashboardViewModel::selectedProfileTaken, this, [this] {
        if (m_profile && isRunning(m_profile->status())) {
            requestSystemProxy();
        }
    });
    new WindowReturnWatch(this, [this] {
        if (m_overview) {
            connectClient();
        }
    });
    // The view model may have finished loading already, in which case no signal would bring up the
    // grid.
    refresh();
}

void ActiveDashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    appear();
}

void ActiveDashboardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_appeared = false;
}

void ActiveDashboardView::refresh()
{
    // A later load only covers the grid. m_appeared stays set, so the grid's return does not
    // connect the client again.
    if (!m_coordinator || m_coordinator->isLoading()) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (!m_overview) {
        m_overview = new OverviewView(m_environments, m_profile, m_configuration, m_coordinator);
        m_stack->addWidget(m_overview);
        m_appeared = false;
    }
    m_stack->setCurrentWidget(m_overview);
    // When loading ends while the view is already on screen, no show event follows, so the
    // appearance is run from here.
    if (isVisible()) {
        appear();
    }
}

void ActiveDashboardView::appear()
{
    // The grid's appearance: once per time it comes into view.
    if (!m_overview || m_appeared) {
        return;
    }
    m_appeared = true;
    connectClient();
    if (!Variant::screenshotMode && m_profile && isRunning(m_profile->status())) {
        requestSystemProxy();
    }
}

void ActiveDashboardView::connectClient()
{
    m_environments.connectCommandClient();
    Q_EMIT commandClientConnectRequested();
}

void ActiveDashboardView::requestSystemProxy()
{
    Q_EMIT systemProxyRequested();
    if (m_coordinator) {
        m_coordinator->reloadSystemProxy();
    }
}

void ActiveDashboardView::statusChanged()
{
    if (!m_overview || !m_profile) {
        return;
    }
    const TunnelStatus status = m_profile->status();
    // The client connects in any running state, while the proxy request below waits for connected.
    if (isRunning(status)) {
        connectClient();
    }
    if (!Variant::screenshotMode && status == TunnelStatus::connected) {
        requestSystemProxy();
    }
}

} // namespace kelvra
