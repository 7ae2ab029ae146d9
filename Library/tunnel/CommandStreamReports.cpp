/*
 * Turns one named event at a time into stored state and a list of what changed. apply picks a
 * branch by the event's name, decodes the data, stores the result and returns the matching Change
 * values. Log entries go on to applyLogs, which gives them ids and keeps the line limit. The
 * status histories, the logs and the connections build on earlier events, so events have to be
 * applied in the order they arrive.
 */
#include "Library/tunnel/CommandStreamReports.h"

#include "Library/tunnel/TunnelCodec.h"

#include <QJsonArray>
#include <QUuid>

namespace kelvra {
namespace {

void appendHistory(QList<double>& history, double value)
{
    history.append(value);
    // One value comes in per call, so dropping one is enough: with 30 held, the 31st pushes out
    // the oldest.
    if (history.size() > CommandStreamReports::kHistoryLength) {
        history.removeFirst();
    }
}

} // namespace

QList<CommandStreamReports::Change> CommandStreamReports::apply(const QString& name, const QJsonObject& data)
{
    if (name == QLatin1String("status")) {
        m_status = TunnelCodec::decodeStatus(data);
        appendHistory(m_uplinkHistory, double(m_status->uplink));
        appendHistory(m_downlinkHistory, double(m_status->downlink));
        return { Change::status };
    }
    if (name == QLatin1String("groups")) {
        m_groups = TunnelCodec::decodeGroups(data.value(QLatin1String("groups")).toArray());
        return { Change::groups };
    }
    if (name == QLatin1String("outbounds")) {
        m_outbounds = TunnelCodec::decodeItems(data.value(QLatin1String("outbounds")).toArray());
        return { Change::outbounds };
    }
    if (name == QLatin1String("logs")) {
        return applyLogs(data);
    }
    if (name == QLatin1String("logs.clear")) {
        clearLogs();
        return { Change::logs };
    }
    if (name == QLatin1String("logs.level")) {
        // The present level is the fallback, so an event without a usable number leaves it as it
        // was.
        m_defaultLogLevel = data.value(QLatin1String("level")).toInt(m_defaultLogLevel);
        return { Change::defaultLogLevel };
    }
    if (name == QLatin1String("clashMode.initialize")) {
        // Cleared first, so a repeated initialize replaces the modes instead of adding to them.
        m_clashModes.clear();
        for (const QJsonValue& mode : data.value(QLatin1String("modes")).toArray()) {
            m_clashModes.append(mode.toString());
        }
        m_clashMode = data.value(QLatin1String("current")).toString();
        return { Change::clashMode };
    }
    if (name == QLatin1String("clashMode.update")) {
        m_clashMode = data.value(QLatin1String("mode")).toString();
        return { Change::clashMode };
    }
    if (name == QLatin1String("connections")) {
        // Applied to the list held so far, or to an empty one when no connections event has come
        // since the start or forgetEngine.
        m_connections = TunnelCodec::decodeConnectionEvents(data).appliedTo(m_connections.value_or(QList<ZovavuConnection>()));
        return { Change::connections };
    }
    if (name == QLatin1String("disconnected")) {
        return { Change::disconnected };
    }
    return {};
}

QList<CommandStreamReports::Change> CommandStreamReports::applyLogs(const QJsonObject& data)
{
    QList<LogEntry> lines;
    // A fresh id for each line keeps two lines with the same level and text apart.
    for (const ZovavuLogEntry& entry : TunnelCodec::decodeLogs(data.value(QLatin1String("entries")).toArray())) {
        lines.append({ QUuid::createUuid(), entry.level, entry.message });
    }
    m_logs.append(lines, m_logMaxLines);
    // Only the first logs event after the start or forgetEngine also reports initialLogs, and it
    // does so even when it carries no entries.
    if (m_initialLogsReceived) {
        return { Change::logs };
    }
    m_initialLogsReceived = true;
    return { Change::logs, Change::initialLogs };
}

void CommandStreamReports::forgetEngine()
{
    m_status.reset();
    m_uplinkHistory.clear();
    m_downlinkHistory.clear();
    m_groups.reset();
    m_outbounds.clear();
    m_connections.reset();
    m_clashModes.clear();
    m_clashMode.clear();
    // Lets the next engine's first logs event report initialLogs again.
    m_initialLogsReceived = false;
}

} // namespace kelvra
