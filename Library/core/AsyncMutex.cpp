#include "Library/core/AsyncMutex.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace kelvra {

// Shared by the mutex, its guard and its waiters, so whichever goes last frees it.
struct AsyncMutex::State {
    bool locked = false;
    std::deque<std::coroutine_handle<>> waiters;

    void unlock()
    {
        if (waiters.empty()) {
            locked = false;
            return;
        }
        const std::coroutine_handle<> next = waiters.front();
        waiters.pop_front();
        // Resumed from the event loop, not from inside the releasing coroutine's frame.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }
};

struct AsyncMutex::Awaiter {
    State* state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
    void await_resume() const noexcept {}
};

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::exchange(other.m_state, nullptr);
    }
    return *this;
}

void AsyncMutex::Guard::release()
{
    if (const auto state = std::exchange(m_state, nullptr)) {
        state->unlock();
    }
}

AsyncMutex::AsyncMutex() : m_state(std::make_shared<State>()) {}

bool AsyncMutex::isLocked() const { return m_state->locked; }

qsizetype AsyncMutex::waiting() const { return qsizetype(m_state->waiters.size()); }

QCoro::Task<AsyncMutex::Guard> AsyncMutex::lock() { return lock(m_state); }

QCoro::Task<AsyncMutex::Guard> AsyncMutex::lock(std::shared_ptr<State> state)
{
    if (!state->locked) {
        state->locked = true;
        co_return Guard(std::move(state));
    }
    // The lock is handed to us by unlock() before we resume, so no one can overtake.
    co_await Awaiter { state.get() };
    co_return Guard(std::move(state));
}

} // namespace kelvra
