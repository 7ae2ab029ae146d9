/*
 * Hands out the run's shared instance, obtained from SharedInstance under a fixed name.
 */
#include "ApplicationLibrary/engine/EngineNotifications.h"

#include "Library/core/SharedInstance.h"

namespace kelvra {

EngineNotifications& EngineNotifications::shared() { return SharedInstance<EngineNotifications>::get("EngineNotifications"); }

} // namespace kelvra
