#include "Library/core/CancellableSleep.h"

#include "Library/core/CancelledError.h"

#include <QCoroTimer>
#include <QTimer>

#include <memory>
#include <mutex>

namespace kelvra {
namespace {

// Lets a canceller on any thread reach the timer while, and only while, it exists.
struct TimerHandle {
    std::mutex mutex;
    QTimer* timer = nullptr;
};

} // namespace

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancellationToken token)
{
    token.throwIfCancelled();
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5% early; a wait must last at least its duration.
    timer.setTimerType(Qt::PreciseTimer);
    auto handle = std::make_shared<TimerHandle>();
    handle->timer = &timer;
    // Cancelling re-arms the timer to fire at once, on the timer's own thread.
    const quint64 registration = token.onCancel([handle] {
        std::lock_guard lock(handle->mutex);
        if (handle->timer) {
            QMetaObject::invokeMethod(handle->timer, [t = handle->timer] { t->start(0); }, Qt::QueuedConnection);
        }
    });
    timer.start(duration);
    co_await timer;
    token.remove(registration);
    {
        std::lock_guard lock(handle->mutex);
        handle->timer = nullptr;
    }
    token.throwIfCancelled();
}

} // namespace kelvra
