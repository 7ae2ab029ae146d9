#pragma once
// A first-in-first-out lock for coroutines on the main thread: waiters get the lock in the
// order they asked for it. The guard releases it when destroyed, also when the guarded
// section throws.

#include <QCoroTask>

#include <coroutine>
#include <deque>

namespace kelvra {

class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* mutex) : m_mutex(mutex) {}
        Guard(Guard&& other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release();

    private:
        AsyncMutex* m_mutex = nullptr;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    QCoro::Task<Guard> lock();
    bool isLocked() const { return m_locked; }
    qsizetype waiting() const { return qsizetype(m_waiters.size()); }

private:
    struct Awaiter;
    void unlock();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace kelvra
