#pragma once
// A first-in-first-out lock for coroutines on the main thread: waiters get the lock in the
// order they asked for it. The guard releases it when destroyed, also when the guarded
// section throws. Guards and waiters may outlive the mutex (its owner went while they were
// out); releasing such a guard still hands the lock to the next waiter.

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <memory>

namespace kelvra {

class AsyncMutex {
    struct State;

public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Guard(Guard&& other) noexcept : m_state(std::exchange(other.m_state, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release();

    private:
        std::shared_ptr<State> m_state;
    };

    AsyncMutex();
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    QCoro::Task<Guard> lock();
    bool isLocked() const;
    qsizetype waiting() const;

private:
    struct Awaiter;
    static QCoro::Task<Guard> lock(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

} // namespace kelvra
