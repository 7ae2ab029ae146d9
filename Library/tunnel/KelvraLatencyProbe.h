#pragma once
// The latency-probe request the application hands to the running tunnel host, and its
// answer: the time a TCP handshake with the region's endpoint took, measured by the host.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvra {

struct KelvraLatencyProbeRequest {
    QString regionID;
    QString regionName;
    QString host;
    qint64 port = 0;      // 1 to 65535
    qint64 timeoutMs = 0; // taken as 1 to 2000
    QString batchID;
    QString probeID;
    QString measurementGeneration;

    bool operator==(const KelvraLatencyProbeRequest&) const = default;
};

struct KelvraLatencyProbeResponse {
    bool succeeded = false;
    quint64 startNs = 0; // monotonic clock of the host
    std::optional<quint64> connectionStartNs;
    std::optional<quint64> alternativeEndNs;
    std::optional<quint64> endNs;
    QList<QPair<QString, quint64>> stateEvents;
    std::optional<qint64> latencyMs;
    QString pathInterfaceType; // "wifi", "cellular", "wiredEthernet", "other" or "unknown"
    QString pathInterfaceName;
    std::optional<QString> localEndpoint;
    std::optional<QString> actualRemote;
    QStringList resolvedAddresses;
    bool pathUsesVPN = false;
    std::optional<QString> reason;
    QString batchID;
    QString probeID;
    QString measurementGeneration;

    bool operator==(const KelvraLatencyProbeResponse&) const = default;
};

} // namespace kelvra
