#pragma once
// The outcome of one latency measurement.

#include "ApplicationLibrary/catalog/KelvraConnectionQuality.h"
#include "ApplicationLibrary/catalog/KelvraLatencyStatus.h"

#include <QString>

#include <optional>

namespace kelvra {

struct KelvraLatencyResult {
    KelvraConnectionQuality quality = KelvraConnectionQuality::checking;
    std::optional<qint64> latencyMs;
    std::optional<QString> error;
    // How the result was obtained, such as "tcp_handshake".
    std::optional<KelvraLatencyStatus> diagnosticStatus;

    // A handshake of 8 ms or less is taken as answered by a local interceptor, not the server.
    static KelvraLatencyResult fromTcpHandshake(qint64 milliseconds);
    static KelvraLatencyResult checking();
    // A measurement that found no latency: quality unavailable, with its error and status.
    static KelvraLatencyResult unavailable(QString error, QString status);

    bool isMeasured() const;

    bool operator==(const KelvraLatencyResult&) const = default;
};

} // namespace kelvra
