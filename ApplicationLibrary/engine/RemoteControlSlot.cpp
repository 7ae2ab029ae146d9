/*
 * Supplies the one shared slot, created on first use.
 */
#include "ApplicationLibrary/engine/RemoteControlSlot.h"

namespace kelvra {

RemoteControlSlot& RemoteControlSlot::shared()
{
    static RemoteControlSlot slot;
    return slot;
}

} // namespace kelvra
