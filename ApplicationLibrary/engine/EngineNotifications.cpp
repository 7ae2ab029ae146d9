#include "ApplicationLibrary/engine/EngineNotifications.h"

namespace kelvra {

EngineNotifications& EngineNotifications::shared()
{
    static auto* instance = new EngineNotifications();
    return *instance;
}

} // namespace kelvra
