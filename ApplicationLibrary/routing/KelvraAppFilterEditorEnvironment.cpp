/*
 * Fills the editor's set of dependencies with real calls. with() binds the given stores and tunnel
 * to the catalog and the set-up calls, and shared() starts from that with the shared instances and
 * adds the routing re-application. The struct keeps references, so the stores and the tunnel must
 * outlive it.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterEditorEnvironment.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterCatalog.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraSystemSetupMonitor.h"
#include "Library/core/InstallLocation.h"
#include "Library/tunnel/SystemExtension.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {

KelvraAppFilterEditorEnvironment KelvraAppFilterEditorEnvironment::with(KelvraAppFilterStore& store, KelvraRoutingStore& routing,
    TunnelControl& tunnel)
{
    return {
        .store = store,
        .routing = routing,
        .tunnel = tunnel,
        .applyRoutingPolicy = {},
        .listCandidates = [] {
            // The order matters: installed applications first, then programs. Both lists have the
            // same type, so a swap would still compile.
            return Candidates { KelvraAppFilterCatalog::installedApplications(), KelvraAppFilterCatalog::commonExecutables() };
        },
        .installTunnelService = [] { return SystemExtension::install(true, false); },
        .rootHelperStatus = [] { return HelperServiceManager::shared().rootHelperStatus(); },
        .registerRootHelper = [] { return HelperServiceManager::shared().registerRootHelper(); },
        .isOutsideInstallFolder = InstallLocation::isOutsideRequiredDirectory,
        .openApprovalSettings = [] { KelvraSystemSetupMonitor::shared().openSettings(); },
    };
}

KelvraAppFilterEditorEnvironment KelvraAppFilterEditorEnvironment::shared()
{
    KelvraAppFilterEditorEnvironment environment = with(KelvraAppFilterStore::shared(), KelvraRoutingStore::shared(), TunnelControl::shared());
    // with() leaves this function empty, and calling an empty std::function throws, so it has to
    // be set before use.
    environment.applyRoutingPolicy = [](KelvraRoutingPolicy policy) {
        return KelvraRegionManager::shared().applyRoutingPolicy(std::move(policy));
    };
    return environment;
}

} // namespace kelvra
