#pragma once
// The longest time the main thread kept the event loop from its input: a precise timer of
// one millisecond runs beside the work, and the longest gap between two of its turns (less
// its interval) is the longest stall. Input that arrives in such a gap waits for its end,
// whatever kind of work filled it (posted events, timers, painting, waits for a file or a
// lock); the thread's run delay (RunDelay) is not counted. Main thread only.

#include "bench/speed/RunDelay.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kelvra::bench {

class MainThreadStalls {
public:
    MainThreadStalls();

    // Runs `action` as the event loop would (its time counts), then the loop until `done` has
    // held for 300 ms; false when that did not happen within `limit`.
    bool measure(const std::function<void()>& action, const std::function<bool()>& done, std::chrono::milliseconds limit);
    // The longest stall of the last measure(), in milliseconds.
    double longestMs() const { return double(m_longestNs) / 1e6; }

private:
    void turn();

    QElapsedTimer m_clock;
    RunDelay m_runDelay;
    qint64 m_lastDelay = 0;
    QTimer m_timer;
    qint64 m_lastTurn = 0;
    qint64 m_longestNs = 0;
};

} // namespace kelvra::bench
