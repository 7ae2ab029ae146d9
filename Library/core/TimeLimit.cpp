/*
 * Races a task against a time limit through a shared Settlement, which the wrapper coroutine marks
 * when the task ends.
 */
#include "Library/core/TimeLimit.h"

#include <QCoroSignal>

namespace kelvra {
namespace TimeLimitDetail {

void Settlement::end()
{
    done = true;
    Q_EMIT ended();
}

QCoro::Task<bool> Settlement::waitWithin(std::chrono::milliseconds limit)
{
    // A task that finished without suspending has already emitted ended, so waiting for the signal
    // would last the whole limit.
    if (!done) {
        co_await qCoro(this, &Settlement::ended, limit);
    }
    co_return done;
}

QCoro::Task<void> settleVoid(std::shared_ptr<Settlement> outcome, QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->end();
}

} // namespace TimeLimitDetail

QCoro::Task<bool> awaitWithin(std::chrono::milliseconds limit, QCoro::Task<void> task)
{
    auto outcome = std::make_shared<TimeLimitDetail::Settlement>();
    // The coroutine's own copy of outcome keeps it alive after this caller has timed out.
    [[maybe_unused]] auto running = TimeLimitDetail::settleVoid(outcome, std::move(task));
    if (!co_await outcome->waitWithin(limit)) {
        co_return false;
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    co_return true;
}

} // namespace kelvra
