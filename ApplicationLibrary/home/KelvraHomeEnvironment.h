#pragma once
// What the home screen works with: the product's stores, the door to the tunnel, the
// engine's streaming client for the traffic panel and the time limits. KelvraHomeRoot fills
// it with the shared instances app/ builds; tests build their own.

#include "ApplicationLibrary/home/KelvraHomeLimits.h"
#include "ApplicationLibrary/home/KelvraHomeSheet.h"

#include <QHash>

#include <functional>

class QWidget;

namespace kelvra {

class CommandClient;
class KelvraAccountStore;
class KelvraAppUpdateStore;
class KelvraHomeViewModel;
class KelvraDataPlaneMonitor;
class KelvraDiagnosticsState;
class KelvraRegionManager;
class KelvraRoutingStore;
class TunnelControl;

// Builds the content of one sheet from the home's current values; its callbacks lead back
// into the model (back clears the flag, sign-in requests, ...).
using KelvraHomeSheetBuilder = std::function<QWidget*(KelvraHomeViewModel& model)>;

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
    // The store-version check behind the drawer's update link; absent: the home keeps one
    // of its own that never looks anything up.
    KelvraAppUpdateStore* appUpdates = nullptr;
    // The screens of other areas, by sheet; a sheet without one shows its top bar only.
    QHash<KelvraHomeSheet, KelvraHomeSheetBuilder> sheetBuilders = {};
};

} // namespace kelvra
