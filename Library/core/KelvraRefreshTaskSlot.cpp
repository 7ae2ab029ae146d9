#include "Library/core/KelvraRefreshTaskSlot.h"

namespace kelvra {

QCoro::Task<void> KelvraRefreshTaskSlot::run(Body body)
{
    const QUuid runID = QUuid::createUuid();
    m_current = runID;
    std::exception_ptr error;
    try {
        co_await body(runID);
    } catch (...) {
        error = std::current_exception();
    }
    // A finished run, also one that threw, no longer owns the slot.
    if (owns(runID)) {
        m_current.reset();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace kelvra
