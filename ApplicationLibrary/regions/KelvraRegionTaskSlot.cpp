/*
 * Gives each run its own cancellation token and keeps hold of it, so that the next run or
 * invalidate() can cancel it.
 */
#include "ApplicationLibrary/regions/KelvraRegionTaskSlot.h"

namespace kelvra {

QCoro::Task<void> KelvraRegionTaskSlot::run(Body body)
{
    m_cancellation.cancel();
    const CancellationToken cancellation;
    m_cancellation = cancellation;
    co_await m_slot.run([body = std::move(body), cancellation](QUuid runID) { return body(runID, cancellation); });
}

void KelvraRegionTaskSlot::invalidate()
{
    m_cancellation.cancel();
    m_slot.invalidate();
}

} // namespace kelvra
