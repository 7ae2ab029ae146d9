#pragma once
// Awaiting a task for a bounded time: for waits on another process (the tunnel host, the
// probe child) that must never keep the caller, or a flag it holds, waiting for ever. When
// the limit passes first, the task is left to finish on its own and its outcome is
// dropped; the caller should also cancel it through its token where it has one. Main
// thread (the task must resume on the caller's thread).

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace kelvra {
namespace TimeLimitDetail {

// Told once when the awaited task has ended.
class Settlement : public QObject {
    Q_OBJECT

public:
    bool done = false;
    std::exception_ptr error;
    void end();
    // True when the task ended within `limit`.
    QCoro::Task<bool> waitWithin(std::chrono::milliseconds limit);

Q_SIGNALS:
    void ended();
};

template <typename T>
struct Outcome : Settlement {
    std::optional<T> value;
};

template <typename T>
QCoro::Task<void> settle(std::shared_ptr<Outcome<T>> outcome, QCoro::Task<T> task)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->end();
}

QCoro::Task<void> settleVoid(std::shared_ptr<Settlement> outcome, QCoro::Task<void> task);

} // namespace TimeLimitDetail

// The task's value, or nothing when `limit` passed first; the task's error is rethrown.
template <typename T>
QCoro::Task<std::optional<T>> awaitWithin(std::chrono::milliseconds limit, QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TimeLimitDetail::Outcome<T>>();
    [[maybe_unused]] auto running = TimeLimitDetail::settle<T>(outcome, std::move(task));
    if (!co_await outcome->waitWithin(limit)) {
        co_return std::nullopt;
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    co_return std::move(outcome->value);
}

// True when the task ended within `limit`; its error is rethrown.
QCoro::Task<bool> awaitWithin(std::chrono::milliseconds limit, QCoro::Task<void> task);

} // namespace kelvra
