#include "app/KelvraProductServices.h"

#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/home/KelvraHomeRoot.h"
#include "ApplicationLibrary/profiles/editors/NewProfileMenuView.h"
#include "ApplicationLibrary/qr/QRScannerModule.h"
#include "ApplicationLibrary/screens/KelvraLegalContent.h"
#include "MacLibrary/EngineWindowPages.h"
#include "MacLibrary/FirstPaintReport.h"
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
    EngineWindowPages::install(environments, m_remoteServers.value);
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
    environment.makeContent = [](ExtensionEnvironments& environments) -> QWidget* {
        auto* home = new KelvraHomeRoot(environments);
        // The first useful screen is the home's column (the splash before it is waiting).
        FirstPaintReport::reportUsefulScreen(home->findChild<QWidget*>(QStringLiteral("kelvra.home.column")), "home");
        return home;
    };
    // On this desktop no operating system keeps a tunnel for a program that has ended: the
    // tunnel host ends with it (the user's wish to be connected stays for the next start).
    environment.endWithProgram = []() -> QCoro::Task<void> { co_await TunnelControl::shared().stopAll(); };
    return environment;
}

} // namespace kelvra
