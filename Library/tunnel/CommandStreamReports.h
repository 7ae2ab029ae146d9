#pragma once
// What the engine's streams have reported to a command client: the status with its traffic
// history, the groups, the outbounds, the log lines (at most the client's limit), the default
// log level, the clash modes and the connections. It takes one event at a time and says
// what the event changed, so the client announces exactly that.

#include "Library/engine/ZovavuConnection.h"
#include "Library/engine/ZovavuOutboundGroup.h"
#include "Library/engine/ZovavuStatusMessage.h"
#include "Library/tunnel/LogBuffer.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace kelvra {

class CommandStreamReports {
public:
    static constexpr int kHistoryLength = 30;

    // What an event changed. `disconnected`: the engine ended the streams.
    enum class Change { status, groups, outbounds, logs, defaultLogLevel, initialLogs, clashMode, connections, disconnected };

    explicit CommandStreamReports(int logMaxLines) : m_logMaxLines(logMaxLines) {}

    // Events of unknown names change nothing.
    QList<Change> apply(const QString& name, const QJsonObject& data);
    // Forgets what the engine reported, for another engine: all but the log lines and the
    // default log level (the log lines go with clearLogs).
    void forgetEngine();
    void forgetStatus() { m_status.reset(); }
    void clearLogs() { m_logs.clear(); }

    const std::optional<ZovavuStatusMessage>& status() const { return m_status; }
    const QList<double>& uplinkHistory() const { return m_uplinkHistory; }
    const QList<double>& downlinkHistory() const { return m_downlinkHistory; }
    const std::optional<QList<ZovavuOutboundGroup>>& groups() const { return m_groups; }
    const QList<ZovavuOutboundGroupItem>& outbounds() const { return m_outbounds; }
    const LogBuffer& logs() const { return m_logs; }
    int defaultLogLevel() const { return m_defaultLogLevel; }
    bool initialLogsReceived() const { return m_initialLogsReceived; }
    const QStringList& clashModes() const { return m_clashModes; }
    const QString& clashMode() const { return m_clashMode; }
    const std::optional<QList<ZovavuConnection>>& connections() const { return m_connections; }

private:
    QList<Change> applyLogs(const QJsonObject& data);

    int m_logMaxLines;
    std::optional<ZovavuStatusMessage> m_status;
    QList<double> m_uplinkHistory;
    QList<double> m_downlinkHistory;
    std::optional<QList<ZovavuOutboundGroup>> m_groups;
    QList<ZovavuOutboundGroupItem> m_outbounds;
    LogBuffer m_logs;
    int m_defaultLogLevel = 4;
    bool m_initialLogsReceived = false;
    QStringList m_clashModes;
    QString m_clashMode;
    std::optional<QList<ZovavuConnection>> m_connections;
};

} // namespace kelvra
