/*
 * Keeps one process-wide set of operations for the account code. First use and each install go
 * through the same filling step, so callers can invoke a slot without testing it.
 */
#include "ApplicationLibrary/account/KelvraAccountHooks.h"

#include "Library/tunnel/ExtensionProfile.h"

namespace kelvra {
namespace {

// Finishes at once, so a caller can await an unfilled slot like a real operation.
QCoro::Task<void> nothingToDo() { co_return; }

KelvraAccountHooks filled(KelvraAccountHooks hooks)
{
    if (!hooks.stopAllTunnels) {
        hooks.stopAllTunnels = [] { return ExtensionProfile::stopAll(); };
    }
    if (!hooks.resetRegionManager) {
        hooks.resetRegionManager = [] {};
    }
    if (!hooks.refreshRegions) {
        hooks.refreshRegions = nothingToDo;
    }
    if (!hooks.removeProductProfile) {
        hooks.removeProductProfile = nothingToDo;
    }
    if (!hooks.selectedRegion) {
        hooks.selectedRegion = [] { return std::optional<KelvraReportRegion>(); };
    }
    if (!hooks.endpointFromVlessUri) {
        hooks.endpointFromVlessUri = [](const QString&) { return std::optional<KelvraReportEndpoint>(); };
    }
    return hooks;
}

} // namespace

KelvraAccountHooks& KelvraAccountHooks::installed()
{
    static KelvraAccountHooks instance = filled({});
    return instance;
}

// Replaces the whole set: a slot left empty returns to its starting operation, not to the one
// installed before.
void KelvraAccountHooks::install(KelvraAccountHooks hooks) { installed() = filled(std::move(hooks)); }

} // namespace kelvra
