/*
 * Grades a latency and turns a grade into a number of bars, both without state.
 */
#include "ApplicationLibrary/catalog/KelvraConnectionQuality.h"

namespace kelvra {

KelvraConnectionQuality connectionQualityFromLatency(std::optional<qint64> latencyMs)
{
    if (!latencyMs || *latencyMs < 0) {
        return KelvraConnectionQuality::unavailable;
    }
    // Upper bounds are inclusive and tested in rising order: 350 is excellent, 351 is good, 2001
    // is slow. This function never returns checking or verySlow.
    if (*latencyMs <= 350) {
        return KelvraConnectionQuality::excellent;
    }
    if (*latencyMs <= 800) {
        return KelvraConnectionQuality::good;
    }
    if (*latencyMs <= 2000) {
        return KelvraConnectionQuality::medium;
    }
    return KelvraConnectionQuality::slow;
}

int signalBars(KelvraConnectionQuality quality)
{
    switch (quality) {
    case KelvraConnectionQuality::excellent: return 4;
    case KelvraConnectionQuality::good: return 3;
    case KelvraConnectionQuality::medium: return 2;
    case KelvraConnectionQuality::slow:
    case KelvraConnectionQuality::verySlow: return 1;
    case KelvraConnectionQuality::checking:
    case KelvraConnectionQuality::unavailable: return 0;
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

} // namespace kelvra
