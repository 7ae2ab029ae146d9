/*
 * Fills the engine window's shared slots with functions that build the logs, settings and tools
 * pages, and lets the dashboard and remote control install their own parts. The functions only run
 * when a page is wanted, and each builds its page for the engine passed to it then. The
 * environments and server manager given to install go to the remote-control setup alone.
 */
#include "MacLibrary/EngineWindowPages.h"

#include "ApplicationLibrary/dashboard/DashboardSlots.h"
#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/engine/EngineWindowSlots.h"
#include "ApplicationLibrary/engine/LogView.h"
#include "ApplicationLibrary/settings/RemoteControlSetup.h"
#include "ApplicationLibrary/settings/SettingView.h"
#include "ApplicationLibrary/settings/SettingsPageTable.h"
#include "ApplicationLibrary/tools/ToolsView.h"
#include "Library/storage/RemoteServer.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/TunnelControl.h"
#include "MacLibrary/MacApplication.h"

#include <QPointer>

namespace kelvra::EngineWindowPages {

void install(ExtensionEnvironments& environments, RemoteServerManager& remoteServers)
{
    EngineWindowSlots& slots = EngineWindowSlots::shared();
    DashboardSlots::install();
    slots.makeLogs = [](ExtensionEnvironments& engine, const EngineWindowContext&) -> QWidget* { return new LogView(engine); };
    slots.makeSettings = [](ExtensionEnvironments& engine, const EngineWindowContext&) -> QWidget* {
        auto* settings = new SettingView(engine, TunnelControl::shared());
        // The App page shows and changes the scene's tray preferences.
        if (MacApplication* scene = MacApplication::shared()) {
            settings->setTrayBindings(scene->environmentValues());
        }
        return settings;
    };
    slots.makeTools = [](ExtensionEnvironments& engine, const EngineWindowContext&) -> QWidget* {
        // The page keeps the function below and may call it later, so the engine is held weakly:
        // once it is gone, the answer is the same as for no controlled server.
        QPointer<ExtensionEnvironments> guarded(&engine);
        // A server is known by its id; one without (not yet saved) by its name.
        ToolsView::ControlledServer remote = [guarded]() -> std::optional<QString> {
            if (!guarded || !guarded->currentRemoteServer()) {
                return std::nullopt;
            }
            const RemoteServer& server = *guarded->currentRemoteServer();
            // The test is whether an id is present, not its value: id 0 gives "0", and only a
            // missing id falls back to the name.
            return server.id ? QString::number(*server.id) : server.displayName();
        };
        MacApplication* scene = MacApplication::shared();
        // The peer store belongs to the scene; the page gets a plain pointer to it, or null
        // without a scene.
        return new ToolsView(engine, TunnelControl::shared(), std::move(remote), scene ? &scene->peerStore() : nullptr);
    };
    // Remote control: the toolbar's menu and uptime, and the "Remote Control" settings page.
    RemoteControlSetup::install(environments, remoteServers, EngineNotifications::shared(), SettingsPageTable::shared());
}

} // namespace kelvra::EngineWindowPages
