/*
 * Bundles references to the four shared instances the routing screens need; the values are listed
 * in the order of the struct's fields, which aggregate initialization requires.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterEnvironment.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {

KelvraAppFilterEnvironment KelvraAppFilterEnvironment::shared()
{
    return { KelvraRoutingStore::shared(), KelvraAppFilterStore::shared(), KelvraRegionManager::shared(), TunnelControl::shared() };
}

} // namespace kelvra
