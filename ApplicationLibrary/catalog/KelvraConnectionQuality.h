#pragma once
// The seven-step quality scale of a region, from its measured latency.

#include <QtGlobal>

#include <optional>

namespace kelvra {

enum class KelvraConnectionQuality {
    checking,
    excellent,
    good,
    medium,
    slow,
    verySlow,
    unavailable,
};

// Every part of the system that turns milliseconds into a quality uses these thresholds.
KelvraConnectionQuality connectionQualityFromLatency(std::optional<qint64> latencyMs);

// 0 to 4 bars for the region tiles.
int signalBars(KelvraConnectionQuality quality);

} // namespace kelvra
