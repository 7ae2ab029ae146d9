#pragma once
// The last event of a few kinds and two traffic counters, for the connection report. Kept
// for the life of the process only; app/ builds the one the product writes to, tests build
// their own. Main thread.

#include <QString>

#include <optional>

namespace kelvra {

class KelvraDiagnosticsState {
public:
    // The state app/ builds at start-up.
    static KelvraDiagnosticsState& shared();

    std::optional<QString> lastConnectError;
    std::optional<QString> lastDisconnectReason;
    std::optional<QString> lastProfileImportError;
    std::optional<QString> lastDnsError;
    std::optional<QString> lastLatencyError;
    std::optional<qint64> txBytes;
    std::optional<qint64> rxBytes;
    // Milliseconds since 1970 of the last "traffic_snapshot" journal line; 0 at start.
    qint64 lastTrafficSnapshotAtMs = 0;

    // Sets lastDnsError and logs "dns" "dns_query_failed reason=…".
    void recordDnsFailure(const QString& reason);
    // Sets the counters; logs "traffic" "traffic_snapshot tx=… rx=…" at most once a minute.
    void recordTraffic(qint64 tx, qint64 rx);
    // "tx=<tx> rx=<rx>" when both counters are known, else "Unknown".
    QString trafficSummary() const;
    // The text when present and not empty, else "Unknown".
    static QString displayValue(const std::optional<QString>& text);
};

} // namespace kelvra
