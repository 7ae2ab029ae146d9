#include "app/KelvraProductServices.h"

#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/dashboard/DashboardSlots.h"
#include "ApplicationLibrary/engine/EngineWindowSlots.h"
#include "ApplicationLibrary/engine/LogView.h"
#include "ApplicationLibrary/home/KelvraHomeRoot.h"
#include "ApplicationLibrary/profiles/editors/NewProfileMenuView.h"
#include "ApplicationLibrary/qr/QRScannerModule.h"
#include "ApplicationLibrary/screens/KelvraLegalContent.h"
#include "ApplicationLibrary/settings/RemoteControlSetup.h"
#include "ApplicationLibrary/settings/SettingView.h"
#include "ApplicationLibrary/tools/ToolsView.h"
#include "ApplicationLibrary/settings/SettingsPageTable.h"
#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "MacLibrary/StatusBarController.h"

namespace kelvra {

KelvraProductServices::KelvraProductServices(ExtensionEnvironments& environments)
    : m_tunnel(environments)
    , m_account(KelvraAccountStore::Environment { m_client.value, m_tunnel.value, [] { return KelvraProfileImporter::removeProfile(); } })
    , m_appFilter(KelvraAppFilterStore::defaultFile())
    , m_regions(KelvraRegionEnvironment { .account = m_account.value,
          .routing = m_routing.value,
          .appFilter = m_appFilter.value,
          .client = m_client.value,
          .tunnel = m_tunnel.value,
          .diagnostics = m_diagnostics.value })
    , m_dataPlane(KelvraDataPlaneMonitor::Environment { m_client.value, m_routing.value })
{
    KelvraLegalContent::installPrivacyPolicySource();
    // The engine window's pages: logs, settings and tools here; the dashboard and its pieces come from its own area.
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
        QPointer<ExtensionEnvironments> guarded(&engine);
        // A server is known by its id; one without (not yet saved) by its name.
        ToolsView::ControlledServer remote = [guarded]() -> std::optional<QString> {
            if (!guarded || !guarded->currentRemoteServer()) {
                return std::nullopt;
            }
            const RemoteServer& server = *guarded->currentRemoteServer();
            return server.id ? QString::number(*server.id) : server.displayName();
        };
        MacApplication* scene = MacApplication::shared();
        return new ToolsView(engine, TunnelControl::shared(), std::move(remote), scene ? &scene->peerStore() : nullptr);
    };
    // Remote control: the toolbar's menu and uptime, and the "Remote Control" settings page.
    RemoteControlSetup::install(environments, m_remoteServers.value, EngineNotifications::shared(), SettingsPageTable::shared());
    // "Scan QR Code" of the new-profile menu opens the camera scanner, loaded at that moment.
    NewProfileMenuView::setScannerPresenter(
        [](QWidget* parent, std::function<void(QRScanResult)> onScan) { QRScannerModule::present(parent, std::move(onScan)); });
}

MacApplication::Environment KelvraProductServices::sceneEnvironment()
{
    MacApplication::Environment environment;
    environment.makeStatusItem = [](ExtensionEnvironments& environments) -> std::unique_ptr<StatusItem> {
        return std::make_unique<StatusBarController>(environments, StatusBarController::Environment::standard());
    };
    environment.makeContent = [](ExtensionEnvironments& environments) -> QWidget* { return new KelvraHomeRoot(environments); };
    // On this desktop no operating system keeps a tunnel for a program that has ended: the
    // tunnel host ends with it (the user's wish to be connected stays for the next start).
    environment.endWithProgram = []() -> QCoro::Task<void> { co_await TunnelControl::shared().stopAll(); };
    return environment;
}

} // namespace kelvra
