#pragma once
// The product's stores and services for one run of the application: built once at start-up
// in the order of the layers, each handed the ones below it, and installed as its type's
// shared instance for as long as this object lives. Remote control joins the engine window
// here.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/home/KelvraAppUpdateStore.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/core/SharedInstance.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "MacLibrary/MacApplication.h"

namespace kelvra {

class ExtensionEnvironments;
class KelvraPlatformServices;

class KelvraProductServices {
public:
    KelvraProductServices(ExtensionEnvironments& environments, KelvraPlatformServices& platform);
    KelvraProductServices(const KelvraProductServices&) = delete;
    KelvraProductServices& operator=(const KelvraProductServices&) = delete;

    // The parts of the scene that come from outside the shell: the tray item, the home
    // screen and what ends with the program.
    static MacApplication::Environment sceneEnvironment(KelvraPlatformServices& platform);

private:
    SharedInstance<TunnelControl>::Installed<ExtensionTunnelControl> m_tunnel;
    SharedInstance<KelvraApiClient>::Installed<> m_client;
    SharedInstance<KelvraDiagnosticsState>::Installed<> m_diagnostics;
    SharedInstance<KelvraAccountStore>::Installed<> m_account;
    SharedInstance<KelvraRoutingStore>::Installed<> m_routing;
    SharedInstance<KelvraAppFilterStore>::Installed<> m_appFilter;
    SharedInstance<KelvraRegionManager>::Installed<> m_regions;
    SharedInstance<KelvraDataPlaneMonitor>::Installed<> m_dataPlane;
    SharedInstance<KelvraAppUpdateStore>::Installed<> m_appUpdates { KelvraAppUpdateStore::Environment::system() };
};

} // namespace kelvra
