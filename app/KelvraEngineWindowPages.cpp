/*
 * Builds the engine window's pages and runs its remote server actions, joining widgets from
 * several areas to the services of this run. The page methods create a new widget on each call and
 * give it no parent here, so placing and owning it falls to the caller. The server methods work on
 * the one manager held in the environment, so the list, the menu's input and the editor concern
 * the same saved servers. The scene is looked up when a page is made, and the pages are built
 * without its parts when there is none.
 */
#include "app/KelvraEngineWindowPages.h"

#include "ApplicationLibrary/dashboard/CardManagementSheet.h"
#include "ApplicationLibrary/dashboard/DashboardView.h"
#include "ApplicationLibrary/dashboard/StartServiceReportingFailure.h"
#include "ApplicationLibrary/dashboard/StartStopButton.h"
#include "ApplicationLibrary/settings/EditRemoteServerView.h"
#include "ApplicationLibrary/settings/RemoteControlMenuItems.h"
#include "ApplicationLibrary/settings/RemoteUptimeText.h"
#include "ApplicationLibrary/settings/SettingView.h"
#include "ApplicationLibrary/tools/ToolsView.h"
#include "Library/storage/RemoteServerManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/TunnelControl.h"
#include "MacLibrary/MacApplication.h"

namespace kelvra {

// The environment holds references, not copies: the manager, the notices and the page table must
// outlive this object.
KelvraEngineWindowPages::KelvraEngineWindowPages(Environment environment)
    : m_environment(environment)
{
}

QWidget* KelvraEngineWindowPages::makeDashboard(ExtensionEnvironments& environments, const EngineWindowContext& context)
{
    return new DashboardView(environments, context);
}

QWidget* KelvraEngineWindowPages::makeTools(ExtensionEnvironments& environments)
{
    // The closure is handed to the view and may be called later, so it watches the environments
    // through a guarded pointer instead of keeping a bare reference.
    QPointer<ExtensionEnvironments> guarded(&environments);
    // A server is known by its id; one without (not yet saved) by its name.
    ToolsView::ControlledServer remote = [guarded]() -> std::optional<QString> {
        // No value means that no remote server is being controlled, or that the environments are
        // already gone.
        if (!guarded || !guarded->currentRemoteServer()) {
            return std::nullopt;
        }
        const RemoteServer& server = *guarded->currentRemoteServer();
        // A server saved with id 7 gives "7", so renaming it does not change the result; without
        // an id, a new name does.
        return server.id ? QString::number(*server.id) : server.displayName();
    };
    MacApplication* scene = MacApplication::shared();
    return new ToolsView(environments, TunnelControl::shared(), std::move(remote), scene ? &scene->peerStore() : nullptr);
}

QWidget* KelvraEngineWindowPages::makeSettings(ExtensionEnvironments& environments)
{
    auto* settings = new SettingView(environments, TunnelControl::shared(), m_environment.settingsPages);
    // The App page shows and changes the scene's tray preferences.
    if (MacApplication* scene = MacApplication::shared()) {
        settings->setTrayBindings(scene->environmentValues());
    }
    return settings;
}

QWidget* KelvraEngineWindowPages::makeCardManagement() { return new CardManagementSheet; }

QWidget* KelvraEngineWindowPages::makeStartStopButton(ExtensionEnvironments& environments, bool showsRuntimeDuration)
{
    return new StartStopButton(environments, showsRuntimeDuration);
}

QCoro::Task<std::optional<AlertState>> KelvraEngineWindowPages::startServiceReportingFailure(ExtensionProfile* profile)
{
    // The qualified name reaches the free function; unqualified, it would find this method and
    // call itself without end.
    return kelvra::startServiceReportingFailure(profile);
}

QCoro::Task<QList<RemoteServer>> KelvraEngineWindowPages::listRemoteServers() { return m_environment.remoteServers.list(); }

void KelvraEngineWindowPages::fillRemoteControlMenu(QMenu* menu, ExtensionEnvironments& environments, const QList<RemoteServer>& servers)
{
    RemoteControlMenuItems::fill(menu, environments, servers, m_environment.notifications);
}

QWidget* KelvraEngineWindowPages::makeRemoteUptimeText(CommandClient* client) { return new RemoteUptimeText(client); }

void KelvraEngineWindowPages::editCurrentRemoteServer(QWidget* over, ExtensionEnvironments& environments)
{
    // With no remote server selected there is nothing to edit, and no sheet opens.
    if (environments.currentRemoteServer()) {
        EditRemoteServerView::present(over, m_environment.remoteServers, environments.currentRemoteServer(), {});
    }
}

} // namespace kelvra
