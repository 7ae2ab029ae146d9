#include "Library/core/AsyncMutex.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kelvra {

struct AsyncMutex::Awaiter {
    AsyncMutex* mutex;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { mutex->m_waiters.push_back(handle); }
    void await_resume() const noexcept {}
};

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept
{
    if (this != &other) {
        release();
        m_mutex = std::exchange(other.m_mutex, nullptr);
    }
    return *this;
}

void AsyncMutex::Guard::release()
{
    if (auto* mutex = std::exchange(m_mutex, nullptr)) {
        mutex->unlock();
    }
}

QCoro::Task<AsyncMutex::Guard> AsyncMutex::lock()
{
    if (!m_locked) {
        m_locked = true;
        co_return Guard(this);
    }
    // The lock is handed to us by unlock() before we resume, so no one can overtake.
    co_await Awaiter { this };
    co_return Guard(this);
}

void AsyncMutex::unlock()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    // Resumed from the event loop, not from inside the releasing coroutine's frame.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace kelvra
