#pragma once
// A one-shot wake-up for a coroutine on the main thread: someone calls finish(), the
// waiter's wait() returns true; the time-out makes it return false; cancellation of the
// token makes it throw CancelledError. Cancellation may come from any thread.

#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>

namespace kelvra {

class TunnelWaiter : public QObject {
    Q_OBJECT

public:
    void finish();
    bool isFinished() const { return m_finished; }
    QCoro::Task<bool> wait(std::chrono::milliseconds timeout, CancellationToken token = {});

Q_SIGNALS:
    void woken();

private:
    bool m_finished = false;
    bool m_cancelled = false;
};

} // namespace kelvra
