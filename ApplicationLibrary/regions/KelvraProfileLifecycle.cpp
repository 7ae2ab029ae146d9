/*
 * Copies the region manager's published values into a plain state and picks the status text from
 * that copy, which does not follow later changes of the manager.
 */
#include "ApplicationLibrary/regions/KelvraProfileLifecycle.h"

#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"

namespace kelvra::KelvraProfileLifecycle {

State::State(const KelvraRegionManager& manager)
    : profileReady(manager.profileReady())
    , isPreparing(manager.isPreparingProfile())
    , isLoadingRegions(manager.isLoading())
    , isMeasuringRegions(manager.isMeasuring())
    , profileError(manager.profilePrepareError())
    , hasRegions(!manager.regions().isEmpty())
    , selectedRegion(manager.selectedRegion())
    , preparedProfileId(manager.preparedProfileId())
{
}

// profileReady is not consulted: an idle state with a ready profile gets profileNotReady as well.
QString State::statusText(const KelvraStrings& strings) const { return isBusy() ? strings.regionsLoading : strings.profileNotReady; }

} // namespace kelvra::KelvraProfileLifecycle
