#pragma once
// The last event of a few kinds and two traffic counters, for the connection report. Kept
// for the life of the process only; read and written on the main thread.

#include <QString>

#include <optional>

namespace kelvra {

class KelvraDiagnosticsState {
public:
    KelvraDiagnosticsState() = delete;

    static inline std::optional<QString> lastConnectError;
    static inline std::optional<QString> lastDisconnectReason;
    static inline std::optional<QString> lastProfileImportError;
    static inline std::optional<QString> lastDnsError;
    static inline std::optional<QString> lastLatencyError;
    static inline std::optional<qint64> txBytes;
    static inline std::optional<qint64> rxBytes;
    // Milliseconds since 1970 of the last "traffic_snapshot" journal line; 0 at start.
    static inline qint64 lastTrafficSnapshotAtMs = 0;

    // Sets lastDnsError and logs "dns" "dns_query_failed reason=…".
    static void recordDnsFailure(const QString& reason);
    // Sets the counters; logs "traffic" "traffic_snapshot tx=… rx=…" at most once a minute.
    static void recordTraffic(qint64 tx, qint64 rx);
    // "tx=<tx> rx=<rx>" when both counters are known, else "Unknown".
    static QString trafficSummary();
    // The text when present and not empty, else "Unknown".
    static QString displayValue(const std::optional<QString>& text);
};

} // namespace kelvra
