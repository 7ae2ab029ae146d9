/*
 * Keeps the creating thread's scheduler statistics open and rereads them from offset 0, so each
 * call gets current totals without reopening.
 */
#include "bench/speed/RunDelay.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kelvra::bench {

RunDelay::RunDelay() : m_schedstat(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}

RunDelay::~RunDelay()
{
    if (m_schedstat >= 0) {
        ::close(m_schedstat);
    }
}

qint64 RunDelay::nanoseconds() const
{
    // "<on-CPU ns> <run-queue wait ns> <slices>"
    char text[96] = {};
    if (m_schedstat < 0 || ::pread(m_schedstat, text, sizeof(text) - 1, 0) <= 0) {
        return 0;
    }
    // From "500 120 7" this takes 120, since strtoll stops at the next space.
    const char* second = std::strchr(text, ' ');
    return second ? std::strtoll(second + 1, nullptr, 10) : 0;
}

} // namespace kelvra::bench
