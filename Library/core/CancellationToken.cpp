/*
 * Token copies share one State, whose mutex decides each race between cancelling and registering:
 * a callback either lands in the map before cancel() empties it, or onCancel() sees the flag and
 * runs it itself.
 */
#include "Library/core/CancellationToken.h"

#include "Library/core/CancelledError.h"

#include <map>
#include <mutex>
#include <vector>

namespace kelvra {

struct CancellationToken::State {
    std::mutex mutex;
    bool cancelled = false;
    // Starts at 1, leaving 0 to mean that nothing was registered.
    quint64 nextHandle = 1;
    std::map<quint64, std::function<void()>> callbacks;
};

CancellationToken::CancellationToken() : m_state(std::make_shared<State>()) {}

void CancellationToken::cancel() const
{
    std::map<quint64, std::function<void()>> toRun;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled) {
            return;
        }
        m_state->cancelled = true;
        // Emptying the map lets each callback run once, in registration order since handles
        // ascend.
        toRun.swap(m_state->callbacks);
    }
    // Outside the lock, so a callback may touch the token again.
    for (auto& [handle, callback] : toRun) {
        callback();
    }
}

bool CancellationToken::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled()) {
        throw CancelledError();
    }
}

quint64 CancellationToken::onCancel(std::function<void()> callback) const
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const quint64 handle = m_state->nextHandle++;
            m_state->callbacks.emplace(handle, std::move(callback));
            return handle;
        }
    }
    callback();
    return 0;
}

void CancellationToken::remove(quint64 handle) const
{
    std::lock_guard lock(m_state->mutex);
    // Unknown handles, 0 included, are ignored. Once cancel() has taken the callbacks, removing
    // one no longer stops it.
    m_state->callbacks.erase(handle);
}

} // namespace kelvra
