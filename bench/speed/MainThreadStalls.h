#pragma once
// The longest time the main thread kept the event loop from its input: a precise timer of
// one millisecond runs beside the work, and the longest gap between two of its turns (less
// its interval) is the longest stall. Input that arrives in such a gap waits for its end,
// whatever kind of work filled it (posted events, timers, painting, waits for a file or a
// lock). The time the thread spent ready to run while the scheduler gave its processor to
// other programs (the kernel's run delay of the thread) is not counted: on a machine shared
// with others that is the machine's doing, not the program's. Main thread only.

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kelvra::bench {

class MainThreadStalls {
public:
    MainThreadStalls();
    ~MainThreadStalls();

    // Runs `action` as the event loop would (its time counts), then the loop until `done` has
    // held for 300 ms; false when that did not happen within `limit`.
    bool measure(const std::function<void()>& action, const std::function<bool()>& done, std::chrono::milliseconds limit);
    // The longest stall of the last measure(), in milliseconds.
    double longestMs() const { return double(m_longestNs) / 1e6; }

private:
    void turn();
    // The nanoseconds this thread has waited for a processor so far.
    qint64 runDelayNs() const;

    QElapsedTimer m_clock;
    int m_schedstat = -1;
    qint64 m_lastDelay = 0;
    QTimer m_timer;
    qint64 m_lastTurn = 0;
    qint64 m_longestNs = 0;
};

} // namespace kelvra::bench
