/*
 * Builds latency results so that quality, latency, error and status word agree, and tells whether
 * one holds a real measurement.
 */
#include "ApplicationLibrary/catalog/KelvraLatencyResult.h"

namespace kelvra {

KelvraLatencyResult KelvraLatencyResult::fromTcpHandshake(qint64 milliseconds)
{
    // 9 ms is the lowest time that is kept as a latency; 8 ms goes to the branch below.
    if (milliseconds > 8) {
        return { connectionQualityFromLatency(milliseconds), milliseconds, std::nullopt, KelvraLatencyStatus::fromText(QStringLiteral("tcp_handshake")) };
    }
    // Medium quality without a latency: the server still counts as reachable, yet isMeasured is
    // false.
    return { KelvraConnectionQuality::medium, std::nullopt, std::nullopt, KelvraLatencyStatus::fromText(QStringLiteral("tcp_interceptor_suspected")) };
}

KelvraLatencyResult KelvraLatencyResult::checking() { return {}; }

KelvraLatencyResult KelvraLatencyResult::unavailable(QString error, QString status)
{
    return { KelvraConnectionQuality::unavailable, std::nullopt, std::move(error), KelvraLatencyStatus::fromText(std::move(status)) };
}

bool KelvraLatencyResult::isMeasured() const
{
    return quality != KelvraConnectionQuality::checking && quality != KelvraConnectionQuality::unavailable
        && latencyMs && *latencyMs >= 0;
}

} // namespace kelvra
