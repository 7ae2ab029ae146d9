#include "Library/core/KelvraRefreshTaskSlot.h"

namespace kelvra {

QCoro::Task<void> KelvraRefreshTaskSlot::run(Body body)
{
    // Only this copy of the state is used once the body has been awaited.
    const std::shared_ptr<std::optional<QUuid>> current = m_current;
    const QUuid runID = QUuid::createUuid();
    *current = runID;
    std::exception_ptr error;
    try {
        co_await body(runID);
    } catch (...) {
        error = std::current_exception();
    }
    // A finished run, also one that threw, no longer owns the slot.
    if (*current == runID) {
        current->reset();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace kelvra
