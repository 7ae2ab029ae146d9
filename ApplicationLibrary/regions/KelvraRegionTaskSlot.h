#pragma once
// A refresh slot whose runs can also tell that they were cancelled: starting a newer run or
// invalidating the slot cancels the older run's token, so its network requests and probe
// batch stop early, and its owns() test answers false from then on. Main thread.

#include "Library/core/CancellationToken.h"
#include "Library/core/KelvraRefreshTaskSlot.h"

#include <QCoroTask>
#include <QUuid>

#include <functional>

namespace kelvra {

class KelvraRegionTaskSlot {
public:
    using Body = std::function<QCoro::Task<void>(QUuid runID, CancellationToken cancellation)>;

    QCoro::Task<void> run(Body body);
    bool owns(const QUuid& runID) const { return m_slot.owns(runID); }
    void invalidate();

private:
    KelvraRefreshTaskSlot m_slot;
    CancellationToken m_cancellation;
};

} // namespace kelvra
