#pragma once
// The time limits of the profile probe.
//
// The child reads two environment variables that can only shorten its limits, so tests of
// time-outs need not wait half a minute: KELVRA_PROBE_DEADLINE_MS (the measurement deadline;
// the alarm follows three seconds after it) and KELVRA_PROBE_PASS_WAIT_MS (the wait of
// one measurement pass). Values that are not positive integers below the default are
// ignored. The parent's limits are set in-process (KelvraEncryptedProfileProbe).

#include <chrono>

namespace kelvra {

struct KelvraProbeChildLimits {
    // From the child's start: the alarm that ends a child stuck anywhere.
    std::chrono::milliseconds alarm { 30000 };
    // From the start of the measurement: the child stops waiting and exits with 75.
    std::chrono::milliseconds deadline { 27000 };
    // One pass of the authenticated measurement waits at most this long for its delays.
    std::chrono::milliseconds passWait { 12000 };
    // The second pass's wait always ends at least this long before the deadline, so its
    // failure frames are written before the child must exit.
    std::chrono::milliseconds deadlineMargin { 1000 };

    // The defaults, shortened by the environment variables above.
    static KelvraProbeChildLimits fromEnvironment();
};

struct KelvraProbeParentLimits {
    // From the child's launch until the parent terminates it.
    std::chrono::milliseconds watchdog { 29000 };
    // From the terminate signal until the kill signal, when the child still runs.
    std::chrono::milliseconds killDelay { 500 };
};

} // namespace kelvra
