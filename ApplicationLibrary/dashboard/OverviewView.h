#pragma once
// The local engine's card grid: the switched-on cards in display order, the live cards
// only while the tunnel runs, the system proxy card only while connected with a proxy on
// offer, the profile card always (screenshot mode shows them all). The grid is disabled
// while the tunnel changes state and while a proxy or profile change is being applied.

#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "ApplicationLibrary/dashboard/DashboardViewModel.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "ApplicationLibrary/dashboard/DashboardCard.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kelvra {

class DashboardCardGrid;
class ExtensionEnvironments;
class OverviewViewModel;

class OverviewView : public QWidget {
    Q_OBJECT

public:
    OverviewView(ExtensionEnvironments& environments, ExtensionProfile* profile, DashboardCardConfiguration* configuration,
        DashboardViewModel* dashboard, QWidget* parent = nullptr);

    OverviewViewModel* coordinator() const { return m_coordinator; }
    DashboardCardGrid* grid() const { return m_grid; }
    // The cards shown now, in display order.
    QList<DashboardCard> shownCards() const;

private:
    QWidget* makeCard(DashboardCard card);
    QWidget* makeProfileCard();
    void refresh();

    ExtensionEnvironments& m_environments;
    QPointer<ExtensionProfile> m_profile;
    QPointer<DashboardCardConfiguration> m_configuration;
    QPointer<DashboardViewModel> m_dashboard;
    OverviewViewModel* m_coordinator;
    QStackedLayout* m_stack;
    QWidget* m_loading;
    DashboardCardGrid* m_grid;
};

} // namespace kelvra
