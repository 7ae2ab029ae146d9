/*
 * Creates the run's slots on first use, all empty.
 */
#include "ApplicationLibrary/engine/EngineWindowSlots.h"

namespace kelvra {

EngineWindowSlots& EngineWindowSlots::shared()
{
    static EngineWindowSlots instance;
    return instance;
}

} // namespace kelvra
