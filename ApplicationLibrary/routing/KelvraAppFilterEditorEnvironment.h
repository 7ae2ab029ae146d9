#pragma once
// What the per-application rules editor works with: the per-application filter store, the
// routing policy store, the door to the tunnel (its status, connected date, filter report,
// service reload and operation coordinator), the region manager's routing re-application,
// the candidate lists of the catalog and the set-up calls for the tunnel service and the
// helper. The home screen takes the shared instances; tests build their own. Main thread.

#include "ApplicationLibrary/catalog/KelvraAppFilterCandidate.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "Library/tunnel/HelperServiceManager.h"

#include <QCoroTask>
#include <QList>

#include <chrono>
#include <functional>
#include <optional>

namespace kelvra {

class KelvraAppFilterStore;
class KelvraRoutingStore;
class TunnelControl;

struct KelvraAppFilterEditorEnvironment {
    struct Candidates {
        QList<KelvraAppFilterCandidate> installed;
        QList<KelvraAppFilterCandidate> programs;
    };

    KelvraAppFilterStore& store;
    KelvraRoutingStore& routing;
    TunnelControl& tunnel;
    // Rewrites the prepared engine profile with the routing policy and the saved
    // per-application rules (the region manager's applyRoutingPolicy).
    std::function<QCoro::Task<void>(KelvraRoutingPolicy policy)> applyRoutingPolicy;

    // Blocking: the installed applications and the common programs (the catalog's lists).
    // Run off the main thread.
    std::function<Candidates()> listCandidates;

    // Installs or updates the tunnel service; the installation's request result
    // (SystemExtension::RequestResult) or none.
    std::function<QCoro::Task<std::optional<int>>()> installTunnelService;
    std::function<HelperServiceManager::Status()> rootHelperStatus;
    std::function<QCoro::Task<void>()> registerRootHelper;
    // The program does not sit in the configured install folder.
    std::function<bool()> isOutsideInstallFolder;
    // Where the user approves the helper (the desktop's settings).
    std::function<void()> openApprovalSettings;

    // The spacing of the status poll while the editor is shown.
    std::chrono::milliseconds pollInterval { 3000 };

    // The shared stores, the app's tunnel door and region manager, the catalog and the
    // platform's set-up calls.
    static KelvraAppFilterEditorEnvironment shared();
    // The same calls over the given stores and door (the catalog, the platform's set-up
    // calls); applyRoutingPolicy is left for the caller.
    static KelvraAppFilterEditorEnvironment with(KelvraAppFilterStore& store, KelvraRoutingStore& routing, TunnelControl& tunnel);
};

} // namespace kelvra
