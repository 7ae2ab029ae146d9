/*
 * Decides which dashboard cards are visible, builds their widgets and blocks input while a change
 * is in flight. Signals from the card configuration, the dashboard model, the tunnel profile and
 * the coordinator lead to refresh(), which swaps the loading page for the grid, hands it the
 * result of shownCards() and sets the enabled state. The grid gets its widgets through makeCard().
 * User changes travel the other way: the proxy and profile cards call back into the coordinator,
 * whose reasserting flag comes back as another refresh.
 */
#include "ApplicationLibrary/dashboard/OverviewView.h"

#include "ApplicationLibrary/dashboard/ClashModeCard.h"
#include "ApplicationLibrary/dashboard/ConnectionsCard.h"
#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "ApplicationLibrary/dashboard/DashboardCardGrid.h"
#include "ApplicationLibrary/dashboard/DashboardProgress.h"
#include "ApplicationLibrary/dashboard/DashboardViewModel.h"
#include "ApplicationLibrary/dashboard/DownloadTrafficCard.h"
#include "ApplicationLibrary/dashboard/HTTPProxyCard.h"
#include "ApplicationLibrary/dashboard/OverviewViewModel.h"
#include "ApplicationLibrary/dashboard/ProfileCard.h"
#include "ApplicationLibrary/dashboard/StatusCard.h"
#include "ApplicationLibrary/dashboard/UploadTrafficCard.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"

#include <QStackedLayout>

namespace kelvra {

OverviewView::OverviewView(ExtensionEnvironments& environments, ExtensionProfile* profile, DashboardCardConfiguration* configuration,
    DashboardViewModel* dashboard, QWidget* parent)
    : QWidget(parent)
    , m_environments(environments)
    , m_profile(profile)
    , m_configuration(configuration)
    , m_dashboard(dashboard)
    , m_coordinator(new OverviewViewModel(this))
    , m_stack(new QStackedLayout(this))
    , m_loading(dashboardProgress())
    , m_grid(new DashboardCardGrid([this](DashboardCard card) { return makeCard(card); }))
{
    // The loading page is added first, so the stack starts on it; adding both pages also gives
    // these parentless widgets their parent.
    setObjectName(QStringLiteral("dashboard.overview"));
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_grid);
    AlertPresenter::attach(this, m_coordinator);
    connect(configuration, &DashboardCardConfiguration::isLoadingChanged, this, &OverviewView::refresh);
    connect(configuration, &DashboardCardConfiguration::enabledCardsChanged, this, &OverviewView::refresh);
    connect(configuration, &DashboardCardConfiguration::cardOrderChanged, this, &OverviewView::refresh);
    connect(dashboard, &DashboardViewModel::systemProxyAvailableChanged, this, &OverviewView::refresh);
    // A change of the proxy value goes straight to the existing card instead of through refresh(),
    // because makeCard() passes the value only at construction. With no proxy card in the grid the
    // cast gives null and nothing happens; a card made later reads the current value itself.
    connect(dashboard, &DashboardViewModel::systemProxyEnabledChanged, this, [this] {
        if (auto* card = qobject_cast<HTTPProxyCard*>(m_grid->cardWidget(DashboardCard::httpProxy))) {
            card->setSystemProxyEnabled(m_dashboard->systemProxyEnabled());
        }
    });
    connect(m_coordinator, &OverviewViewModel::reassertingChanged, this, &OverviewView::refresh);
    // The profile may be null; its status then counts as invalid throughout this class.
    if (profile) {
        connect(profile, &ExtensionProfile::statusChanged, this, &OverviewView::refresh);
    }
    refresh();
}

// Filters the configured cards by tunnel status and keeps their order. With no profile and
// screenshot mode off, only the profile card can pass. A status that is not invalid, disconnected,
// connected or reasserting lets the live cards in but not the proxy card.
QList<DashboardCard> OverviewView::shownCards() const
{
    QList<DashboardCard> shown;
    if (!m_configuration || !m_dashboard) {
        return shown;
    }
    const TunnelStatus status = m_profile ? m_profile->status() : TunnelStatus::invalid;
    const bool running = status != TunnelStatus::invalid && status != TunnelStatus::disconnected;
    const bool connected = status == TunnelStatus::connected || status == TunnelStatus::reasserting;
    for (DashboardCard card : m_configuration->orderedEnabledCards()) {
        switch (card) {
        case DashboardCard::profile:
            shown.append(card);
            break;
        case DashboardCard::httpProxy:
            // Screenshot mode replaces only the connection test; the proxy must still be on offer.
            if ((Variant::screenshotMode || connected) && m_dashboard->systemProxyAvailable()) {
                shown.append(card);
            }
            break;
        default:
            if (Variant::screenshotMode || running) {
                shown.append(card);
            }
            break;
        }
    }
    return shown;
}

// Builds the widget for one card, without a parent. The live cards all get the same command
// client, while the proxy and profile cards get callbacks into the coordinator. A value outside
// the listed cards gives null.
QWidget* OverviewView::makeCard(DashboardCard card)
{
    CommandClient* client = m_environments.commandClient();
    switch (card) {
    case DashboardCard::status:
        return new StatusCard(client);
    case DashboardCard::connections:
        return new ConnectionsCard(client);
    case DashboardCard::uploadTraffic:
        return new UploadTrafficCard(client);
    case DashboardCard::downloadTraffic:
        return new DownloadTrafficCard(client);
    case DashboardCard::clashMode:
        return new ClashModeCard(client);
    case DashboardCard::httpProxy:
        return new HTTPProxyCard(m_dashboard->systemProxyEnabled(), [this](bool enabled) {
            // The owner's value follows the user's flip at once, as the switch shows it.
            if (m_dashboard) {
                m_dashboard->setSystemProxyEnabled(enabled);
            }
            // m_profile is read at the moment of the flip, not when the card is made, and the
            // coordinator's task is returned so that the card can follow it.
            return m_coordinator->updateSystemProxy(enabled, m_profile);
        });
    case DashboardCard::profile:
        return makeProfileCard();
    }
    return nullptr;
}

// Binds the card to the list and selection held by the dashboard model, so without that model
// there is no card. A write to the selection reaches selectProfile(), which raises reasserting and
// thereby disables this view.
QWidget* OverviewView::makeProfileCard()
{
    if (!m_dashboard) {
        return nullptr;
    }
    // Writing the selection is the profile switch: stored, announced and, with a running
    // tunnel, applied; also when the same profile is chosen again.
    return new ProfileCard(m_environments, m_dashboard->profileListBinding(),
        m_dashboard->selectedProfileIDBinding([this](qint64 id) { m_coordinator->selectProfile(id, m_profile, &m_environments); }));
}

// Brings page, cards and enabled state in line with the current state. While the configuration
// loads it returns early, leaving the cards and the enabled state as they were.
void OverviewView::refresh()
{
    if (!m_configuration || m_configuration->isLoading()) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    m_grid->setCards(shownCards());
    m_stack->setCurrentWidget(m_grid);
    const TunnelStatus status = m_profile ? m_profile->status() : TunnelStatus::invalid;
    // Only connected and disconnected count as settled. While reasserting, for example, the proxy
    // card stays in the grid but takes no input until the status is connected again.
    const bool settled = status == TunnelStatus::disconnected || status == TunnelStatus::connected;
    setEnabled(Variant::screenshotMode || (settled && !m_coordinator->reasserting()));
}

} // namespace kelvra
