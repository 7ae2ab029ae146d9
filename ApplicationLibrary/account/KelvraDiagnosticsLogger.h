#pragma once
// Writes and reads the diagnostics journal (KelvraDiagnosticsJournal). A line is the local
// time "HH:mm:ss.SSS", " [", the category, "] " and the redacted message. Every operation
// may be called from any thread and never fails towards its caller.

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvra::KelvraDiagnosticsLogger {

void log(const QString& category, const QString& message);

// One structured line of a latency probe: " [latency-probe] " and 24 key=value fields;
// texts are cleaned with sanitizeField instead of the message redaction.
struct LatencyProbeRecord {
    QString regionID;
    QString regionName;
    QString requestedHost;
    QStringList resolvedIPs;
    qint64 requestedPort = 0;
    QString actualRemote;
    std::optional<QString> localEndpoint;
    QString probeOwner;
    QString interfaceType;
    QString interfaceName;
    QString vpn;
    QString pathInterfaceType;
    QString pathInterfaceName;
    QString pathVpn;
    QString probeBatchID;
    QString probeID;
    QString measurementGeneration;
    quint64 startNs = 0;
    std::optional<quint64> connectionStartNs;
    quint64 endNs = 0;
    QString stateEvents;
    std::optional<qint64> measuredMs;
    bool success = false;
    QString reason;
};
void logLatencyProbe(const LatencyProbeRecord& record);

// Adds a finished line unchanged. The caller holds KelvraDiagnosticsJournal::mutex().
void append(const QString& line);

// The local time of day as a line starts with it ("14:03:07.250").
QString timestamp();

// E-mail addresses keep their first character and domain; VLESS links, UUIDs, credentials
// (token, bearer, authorization, session, pbk, public key; "Bearer <token>" and JSON-quoted
// keys too) and stand-alone runs of 4 to 8 digits are replaced.
QString redact(const QString& message);
// "[redacted]" for anything that looks like a link or a credential; otherwise the first
// 160 characters with everything but letters, marks, digits and "._:/+-" turned into "_";
// "-" when empty.
QString sanitizeField(const QString& value);

// The journal's lines followed by the tunnel's journal lines.
QStringList lines();
// Empties the journal (the tunnel's lines stay).
void clear();

} // namespace kelvra::KelvraDiagnosticsLogger
