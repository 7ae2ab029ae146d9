/*
 * Keeps three pages in one stack and lets refresh() choose among them from the client's state. The
 * client's connection and failure signals and the configuration's card signals all lead to that
 * one function, so no page is switched anywhere else. Showing the widget, or returning to its
 * window, asks the environments to connect the client. The client and the configuration are
 * watched through QPointer, so refresh() sees null once either is destroyed.
 */
#include "ApplicationLibrary/dashboard/RemoteDashboardView.h"

#include "ApplicationLibrary/dashboard/ClashModeCard.h"
#include "ApplicationLibrary/dashboard/ConnectionsCard.h"
#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "ApplicationLibrary/dashboard/DashboardCardGrid.h"
#include "ApplicationLibrary/dashboard/DashboardProgress.h"
#include "ApplicationLibrary/dashboard/DownloadTrafficCard.h"
#include "ApplicationLibrary/dashboard/RemoteEngineFailureView.h"
#include "ApplicationLibrary/dashboard/StatusCard.h"
#include "ApplicationLibrary/dashboard/UploadTrafficCard.h"
#include "ApplicationLibrary/dashboard/WindowReturnWatch.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QStackedLayout>

namespace kelvra {

// The grid gets a factory that builds a card widget on demand. It reads m_client through this, so
// m_client must stay declared before m_grid: members are initialised in declaration order.
RemoteDashboardView::RemoteDashboardView(ExtensionEnvironments& environments, CommandClient* commandClient,
    DashboardCardConfiguration* configuration, EngineWindowPages* pages, QWidget* parent)
    : QWidget(parent)
    , m_environments(environments)
    , m_client(commandClient)
    , m_configuration(configuration)
    , m_stack(new QStackedLayout(this))
    , m_loading(dashboardProgress())
    , m_failure(new RemoteEngineFailureView(environments, commandClient, pages))
    , m_grid(new DashboardCardGrid([this](DashboardCard card) -> QWidget* {
        switch (card) {
        case DashboardCard::status:
            return new StatusCard(m_client);
        case DashboardCard::connections:
            return new ConnectionsCard(m_client);
        case DashboardCard::uploadTraffic:
            return new UploadTrafficCard(m_client);
        case DashboardCard::downloadTraffic:
            return new DownloadTrafficCard(m_client);
        case DashboardCard::clashMode:
            return new ClashModeCard(m_client);
        // shownCards() drops these two before the grid gets its list, so null is only the fallback
        // that completes the switch.
        case DashboardCard::httpProxy:
        case DashboardCard::profile:
            break;
        }
        return nullptr;
    }))
{
    setObjectName(QStringLiteral("dashboard.remote"));
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_grid);
    if (commandClient) {
        connect(commandClient, &CommandClient::isConnectedChanged, this, &RemoteDashboardView::refresh);
        connect(commandClient, &CommandClient::failureChanged, this, &RemoteDashboardView::refresh);
    }
    connect(configuration, &DashboardCardConfiguration::enabledCardsChanged, this, &RemoteDashboardView::refresh);
    connect(configuration, &DashboardCardConfiguration::cardOrderChanged, this, &RemoteDashboardView::refresh);
    new WindowReturnWatch(this, [this] { m_environments.connectCommandClient(); });
    // The signals report later changes only, so the first page is chosen here from the state the
    // client already has.
    refresh();
}

bool RemoteDashboardView::showsProgress() const { return m_stack->currentWidget() == m_loading; }

bool RemoteDashboardView::showsFailure() const { return m_stack->currentWidget() == m_failure; }

// Filters without reordering: status, httpProxy, connections, profile becomes status, connections.
QList<DashboardCard> RemoteDashboardView::shownCards(const QList<DashboardCard>& orderedEnabledCards)
{
    QList<DashboardCard> shown;
    for (DashboardCard card : orderedEnabledCards) {
        if (card != DashboardCard::httpProxy && card != DashboardCard::profile) {
            shown.append(card);
        }
    }
    return shown;
}

// Runs on each show, so the connection is asked for again whenever the dashboard comes back.
void RemoteDashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_environments.connectCommandClient();
}

void RemoteDashboardView::refresh()
{
    // A live connection is tested first, so a failure is looked at only while disconnected. A null
    // client has no failure to tell and stays on the progress page.
    if (!m_client || !m_client->isConnected()) {
        // A client that gave up says why; one that still tries shows that it does.
        m_stack->setCurrentWidget(m_client && m_client->failure() ? m_failure : m_loading);
        return;
    }
    // The cards are set before the grid is raised, so the grid never appears with the previous
    // list. A destroyed configuration gives an empty grid.
    m_grid->setCards(m_configuration ? shownCards(m_configuration->orderedEnabledCards()) : QList<DashboardCard>());
    m_stack->setCurrentWidget(m_grid);
}

} // namespace kelvra
