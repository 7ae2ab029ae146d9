/*
 * Raises the generation, so captured numbers go stale, and invalidates both slots.
 */
#include "ApplicationLibrary/regions/KelvraRegionOperations.h"

namespace kelvra {

void KelvraRegionOperations::invalidate()
{
    ++m_generation;
    m_loads.invalidate();
    m_visibleStatusRefreshes.invalidate();
}

} // namespace kelvra
