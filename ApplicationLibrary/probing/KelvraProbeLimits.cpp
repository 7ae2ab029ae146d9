/*
 * Builds the child's time limits from the defaults, letting the environment lower two of them but
 * never raise them.
 */
#include "ApplicationLibrary/probing/KelvraProbeLimits.h"

#include <cerrno>
#include <cstdlib>

namespace kelvra {
namespace {

// Plain getenv: the child reads its limits before anything of Qt exists.
std::chrono::milliseconds shortened(const char* name, std::chrono::milliseconds fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text) {
        return fallback;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be a number: "500" is taken, "500ms" stops at the "m" and gives the
    // fallback, as does a value equal to the default.
    if (errno != 0 || *end != '\0' || value <= 0 || value >= fallback.count()) {
        return fallback;
    }
    return std::chrono::milliseconds(value);
}

} // namespace

KelvraProbeChildLimits KelvraProbeChildLimits::fromEnvironment()
{
    KelvraProbeChildLimits limits;
    const auto deadline = shortened("KELVRA_PROBE_DEADLINE_MS", limits.deadline);
    if (deadline != limits.deadline) {
        limits.deadline = deadline;
        // A deadline of 5000 ms moves the alarm to 8000 ms.
        limits.alarm = deadline + std::chrono::seconds(3);
    }
    limits.passWait = shortened("KELVRA_PROBE_PASS_WAIT_MS", limits.passWait);
    return limits;
}

} // namespace kelvra
