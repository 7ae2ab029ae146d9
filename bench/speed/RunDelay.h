#pragma once
// How long the calling thread has waited, ready to run, for a processor the scheduler gave to
// other threads (the kernel's run delay of the thread, /proc/thread-self/schedstat). Time
// measures of the benchmarks take it out: on a machine shared with other work it is the
// machine's doing, not the program's.

#include <QtGlobal>

namespace kelvra::bench {

class RunDelay {
public:
    // Of the thread that makes it.
    RunDelay();
    ~RunDelay();
    RunDelay(const RunDelay&) = delete;
    RunDelay& operator=(const RunDelay&) = delete;

    // Nanoseconds so far; 0 where the kernel does not tell.
    qint64 nanoseconds() const;

private:
    int m_schedstat = -1;
};

} // namespace kelvra::bench
