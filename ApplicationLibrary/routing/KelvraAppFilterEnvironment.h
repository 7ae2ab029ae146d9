#pragma once
// What the routing screens work with: the routing policy store, the per-application filter
// store, the region manager that applies a policy to the prepared engine profile, and the
// door to the tunnel. The home screen fills it from its own environment; tests build their
// own. Main thread.

namespace kelvra {

class KelvraAppFilterStore;
class KelvraRegionManager;
class KelvraRoutingStore;
class TunnelControl;

struct KelvraAppFilterEnvironment {
    KelvraRoutingStore& routing;
    KelvraAppFilterStore& appFilter;
    KelvraRegionManager& regions;
    TunnelControl& tunnel;

    // The shared instances app/ builds at start-up.
    static KelvraAppFilterEnvironment shared();
};

} // namespace kelvra
