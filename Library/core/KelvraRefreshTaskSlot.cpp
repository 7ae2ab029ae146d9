#include "Library/core/KelvraRefreshTaskSlot.h"

namespace kelvra {

QCoro::Task<void> KelvraRefreshTaskSlot::run(Body body)
{
    const QUuid runID = QUuid::createUuid();
    m_current = runID;
    co_await body(runID);
    if (owns(runID)) {
        m_current.reset();
    }
}

} // namespace kelvra
