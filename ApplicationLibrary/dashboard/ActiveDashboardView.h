#pragma once
// The local engine's dashboard once its tunnel configuration is loaded: the card grid over
// the page's view model, kept current. It connects the shared command client when the
// grid appears, when the window becomes active and when the tunnel starts; reloads the
// profiles on a profile update; takes over a newly selected profile; and asks the running
// engine for its system proxy on appearance and on reaching connected (not in screenshot
// mode). Nothing here disconnects the client.

#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "ApplicationLibrary/dashboard/DashboardViewModel.h"
#include "Library/tunnel/ExtensionProfile.h"
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kelvra {

class ExtensionEnvironments;
class OverviewView;

class ActiveDashboardView : public QWidget {
    Q_OBJECT

public:
    ActiveDashboardView(ExtensionEnvironments& environments, ExtensionProfile* profile, DashboardViewModel* coordinator,
        DashboardCardConfiguration* configuration, QWidget* parent = nullptr);

    // Null while the view model loads.
    OverviewView* overview() const { return m_overview; }

Q_SIGNALS:
    // Each time this view asks for the shared client's connection or the proxy state.
    void commandClientConnectRequested();
    void systemProxyRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void appear();
    void connectClient();
    void requestSystemProxy();
    void statusChanged();

    ExtensionEnvironments& m_environments;
    QPointer<ExtensionProfile> m_profile;
    QPointer<DashboardViewModel> m_coordinator;
    QPointer<DashboardCardConfiguration> m_configuration;
    QStackedLayout* m_stack;
    QWidget* m_loading;
    OverviewView* m_overview = nullptr;
    bool m_appeared = false;
};

} // namespace kelvra
