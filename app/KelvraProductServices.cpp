#include "app/KelvraProductServices.h"

#include "app/KelvraPlatformServices.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/home/KelvraHomeRoot.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/settings/RemoteControlSetup.h"
#include "Library/storage/SecretStore.h"
#include "MacLibrary/FirstPaintReport.h"
#include "MacLibrary/StatusBarController.h"

#include <QPointer>

#include <memory>

namespace kelvra {
namespace {

// The engine pages list the engine profiles, and the product's own is one of them: they are
// told when it goes.
QCoro::Task<void> removeProductProfile(QPointer<ExtensionEnvironments> engine)
{
    co_await KelvraProfileImporter::removeProfile();
    if (engine) {
        Q_EMIT engine->profileUpdate();
    }
}

// Each time the home comes to show everything a start or a region load (after a sign-in)
// makes the user wait for: the regions measured, their figures shown, and a connect possible
// (for a new user, once the chosen region's profile is prepared).
void reportCompletion(KelvraHomeView& view)
{
    KelvraHomeViewModel& model = view.model();
    KelvraRegionManager& regions = model.environment().regions;
    // A completion is waited for from the start and from each region load on; the refreshes
    // of a home already complete are not one.
    const auto awaited = std::make_shared<bool>(true);
    const auto check = [&view, &model, &regions, awaited] {
        if (regions.isLoading()) {
            *awaited = true;
            return;
        }
        if (*awaited && model.showsMainColumn() && regions.latencyPasses().passCompleted() && !regions.isMeasuring()
            && model.connectButtonState().buttonEnabled) {
            *awaited = false;
            FirstPaintReport::reportCompleteScreen(view.mainColumn(), "home");
        }
    };
    QObject::connect(&model, &KelvraHomeViewModel::connectionChanged, &view, check);
    QObject::connect(&model, &KelvraHomeViewModel::startupPhaseChanged, &view, check);
    QObject::connect(&regions, &KelvraRegionManager::isMeasuringChanged, &view, check);
    QObject::connect(&regions, &KelvraRegionManager::isLoadingChanged, &view, check);
}

} // namespace

KelvraProductServices::KelvraProductServices(ExtensionEnvironments& environments, KelvraPlatformServices& platform)
    : m_tunnel(environments)
    , m_account(KelvraAccountStore::Environment { m_client.value, m_tunnel.value,
          [engine = QPointer<ExtensionEnvironments>(&environments)] { return removeProductProfile(engine); } })
    , m_appFilter(KelvraAppFilterStore::defaultFile())
    , m_regions(KelvraRegionEnvironment { .account = m_account.value,
          .routing = m_routing.value,
          .appFilter = m_appFilter.value,
          .client = m_client.value,
          .tunnel = m_tunnel.value,
          .diagnostics = m_diagnostics.value })
    , m_dataPlane(KelvraDataPlaneMonitor::Environment { m_client.value, m_routing.value })
{
    // The engine pages list and select the engine profiles: the product's own, stored and
    // selected at a connect, shows there at once.
    QObject::connect(&m_regions.value, &KelvraRegionManager::engineProfileStored, &environments, [&environments] {
        Q_EMIT environments.profileUpdate();
        Q_EMIT environments.selectedProfileUpdate();
    });
    // Remote control: the "Remote Control" settings page and the notices of changed servers.
    RemoteControlSetup::install(
        environments, platform.remoteServers(), SecretStore::shared(), platform.engineNotifications(), platform.settingsPages());
}

MacApplication::Environment KelvraProductServices::sceneEnvironment(KelvraPlatformServices& platform)
{
    MacApplication::Environment environment;
    // The tray's connect without an accepted VPN disclosure shows the home's disclosure; the
    // home is made after the tray item.
    auto home = std::make_shared<QPointer<KelvraHomeViewModel>>();
    environment.makeStatusItem = [home](ExtensionEnvironments& environments) -> std::unique_ptr<StatusItem> {
        return std::make_unique<StatusBarController>(environments, StatusBarController::Environment::standard([home] {
            if (*home) {
                (*home)->navigation().setPresented(KelvraHomeSheet::vpnDisclosure, true);
            }
        }));
    };
    environment.makeContent = [home](ExtensionEnvironments& environments) -> QWidget* {
        auto* root = new KelvraHomeRoot(environments);
        *home = &root->homeView()->model();
        // The first useful screen is the home's column (the splash before it is waiting),
        // which the home builds while the start-up waits.
        KelvraHomeView* view = root->homeView();
        const auto report = [view] { FirstPaintReport::reportUsefulScreen(view->mainColumn(), "home"); };
        if (view->hasMainColumn()) {
            report();
        } else {
            QObject::connect(view, &KelvraHomeView::mainColumnBuilt, view, report, Qt::SingleShotConnection);
        }
        if (FirstPaintReport::waitsForCompletion()) {
            reportCompletion(*view);
        }
        return root;
    };
    // On this desktop no operating system keeps a tunnel for a program that has ended: the
    // tunnel host ends with it (the user's wish to be connected stays for the next start).
    environment.endWithProgram = []() -> QCoro::Task<void> { co_await TunnelControl::shared().stopAll(); };
    environment.enginePages = &platform.enginePages();
    return environment;
}

} // namespace kelvra
