#pragma once
// What the home screen works with: the product's stores, the door to the tunnel, the
// engine's streaming client for the traffic panel and the time limits. KelvraHomeRoot fills
// it with the shared instances app/ builds; tests build their own.

#include "ApplicationLibrary/home/KelvraHomeLimits.h"

#include <functional>

namespace kelvra {

class CommandClient;
class KelvraAccountStore;
class KelvraDataPlaneMonitor;
class KelvraDiagnosticsState;
class KelvraRegionManager;
class KelvraRoutingStore;
class TunnelControl;

struct KelvraHomeEnvironment {
    KelvraAccountStore& account;
    KelvraRegionManager& regions;
    KelvraRoutingStore& routing;
    KelvraDataPlaneMonitor& dataPlane;
    TunnelControl& tunnel;
    KelvraDiagnosticsState& diagnostics;
    // The engine's status stream for the traffic panel; absent: the panel shows no traffic.
    CommandClient* commandClient = nullptr;
    // Opens the place where the user allows the tunnel service after a start failed because
    // it waits for that; false when this desktop has nothing to open. Absent: nothing opens.
    std::function<bool()> openApprovalSettings = {};
    KelvraHomeLimits limits = {};
};

} // namespace kelvra
