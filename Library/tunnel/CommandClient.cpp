#include "Library/tunnel/CommandClient.h"

#include "Library/core/CancellableSleep.h"
#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"
#include "Library/tunnel/CommandTargetNotifier.h"
#include "Library/tunnel/RemoteReportCaps.h"
#include "Library/tunnel/TunnelCodec.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelSocket.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <QJsonArray>
#include <QPointer>


namespace kelvra {
namespace {

const SystemLog kCommandClientLog("CommandClient");
constexpr int kConnectAttempts = 10;
constexpr std::chrono::milliseconds kRetryDelay(200);

ZovavuCommand commandOf(CommandClient::ConnectionType type)
{
    switch (type) {
    case CommandClient::ConnectionType::status:
        return ZovavuCommand::status;
    case CommandClient::ConnectionType::groups:
        return ZovavuCommand::groups;
    case CommandClient::ConnectionType::log:
        return ZovavuCommand::log;
    case CommandClient::ConnectionType::clashMode:
        return ZovavuCommand::clashMode;
    case CommandClient::ConnectionType::connections:
        return ZovavuCommand::connections;
    case CommandClient::ConnectionType::outbounds:
        return ZovavuCommand::outbounds;
    }
    return ZovavuCommand::status;
}

void appendHistory(QList<double>& history, double value)
{
    history.append(value);
    if (history.size() > CommandClient::kHistoryLength) {
        history.removeFirst();
    }
}

} // namespace

CommandClient::CommandClient(QList<ConnectionType> types, int logMaxLines, bool localOnly, QObject* parent)
    : QObject(parent), m_types(std::move(types)), m_logMaxLines(logMaxLines), m_localOnly(localOnly)
{
    if (m_localOnly) {
        return;
    }
    // A page's own client (connections, the outbound picker) must show the engine that the
    // engine windows control, as the shared one does, not this device's behind its back.
    m_remote = CommandTarget::remoteServer();
    QObject::connect(&CommandTargetNotifier::shared(), &CommandTargetNotifier::remoteServerChanged, this,
        [this] { setRemoteServer(CommandTarget::remoteServer()); });
}

CommandClient::~CommandClient() { ++m_attempt; }

void CommandClient::connect()
{
    if (m_connected || m_connecting) {
        return;
    }
    setConnecting(true);
    setFailure(std::nullopt);
    run(++m_attempt);
}

void CommandClient::disconnect()
{
    ++m_attempt;
    setConnecting(false);
    m_socket.reset();
    setConnected(false);
}

void CommandClient::setRemoteServer(std::optional<RemoteServer> server)
{
    if (m_remote == server) {
        return;
    }
    const bool wasActive = m_connected || m_connecting;
    // The new engine is the target before anyone hears of the change: a page that asks for
    // a connection while it redraws for the change must reach this engine, not the one before.
    m_remote = std::move(server);
    disconnect();
    setFailure(std::nullopt);
    // Nothing of the engine before may show as the new engine's.
    m_status.reset();
    m_uplinkHistory.clear();
    m_downlinkHistory.clear();
    m_groups.reset();
    m_outbounds.clear();
    m_connections.reset();
    m_clashModes.clear();
    m_clashMode.clear();
    m_initialLogsReceived = false;
    Q_EMIT statusChanged();
    Q_EMIT groupsChanged();
    Q_EMIT outboundsChanged();
    Q_EMIT connectionsChanged();
    Q_EMIT clashModeChanged();
    Q_EMIT initialLogsReceivedChanged();
    clearLogs();
    if (wasActive) {
        connect();
    }
}

void CommandClient::refresh()
{
    disconnect();
    connect();
}

void CommandClient::clearLogs()
{
    m_logs.clear();
    Q_EMIT logListChanged();
}

QCoro::Task<void> CommandClient::run(quint64 attempt)
{
    QPointer<CommandClient> self(this);
    // One engine per run: a change of target starts a run of its own.
    const std::optional<RemoteServer> target = m_localOnly ? std::nullopt : m_remote;
    QJsonArray commands;
    for (ConnectionType type : m_types) {
        commands.append(TunnelCodec::commandName(commandOf(type)));
    }
    const QJsonObject params { { "commands", commands }, { "logMaxLines", m_logMaxLines },
        { "connectionStateFilter", int(m_stateFilter) }, { "connectionSort", int(m_sort) } };
    std::optional<Failure> failure;
    for (int round = 0; round < kConnectAttempts; ++round) {
        if (round > 0) {
            co_await sleepFor(kRetryDelay);
        }
        if (!self || m_attempt != attempt) {
            co_return;
        }
        try {
            auto socket = !target ? co_await TunnelSocket::connectToHost(std::chrono::seconds(2))
                                  : co_await TunnelSocket::connectToRemote(*target, std::chrono::seconds(5));
            if (!self || m_attempt != attempt) {
                co_return;
            }
            TunnelSocket* raw = socket.get();
            QObject::connect(raw, &TunnelSocket::eventReceived, this, &CommandClient::handleEvent);
            QObject::connect(raw, &TunnelSocket::closed, this, [this, raw] {
                if (m_socket.get() == raw) {
                    m_socket.release()->deleteLater();
                    m_status.reset();
                    Q_EMIT statusChanged();
                    setConnected(false);
                }
            });
            m_socket = std::move(socket);
            co_await raw->call(QStringLiteral("command.subscribe"), params, std::chrono::seconds(5));
            if (!self || m_attempt != attempt) {
                co_return;
            }
            setConnected(m_socket && m_socket->isOpen());
            setConnecting(false);
            co_return;
        } catch (const std::exception& error) {
            if (!self || m_attempt != attempt) {
                co_return;
            }
            m_socket.reset();
            const auto* tunnelError = dynamic_cast<const TunnelError*>(&error);
            failure = Failure { tunnelError ? TunnelError::Code(tunnelError->code()) : TunnelError::notRunning, describeError(error) };
            // A refused certificate or secret stays refused; asking again only repeats it.
            if (failure->code == TunnelError::tlsFailed || failure->code == TunnelError::authenticationFailed) {
                kCommandClientLog.warning(QStringLiteral("remote engine refused: %1").arg(describeError(error)));
                break;
            }
            if (round == kConnectAttempts - 1) {
                kCommandClientLog.info(QStringLiteral("cannot connect to the engine: %1").arg(describeError(error)));
            }
        }
    }
    if (self && m_attempt == attempt) {
        setFailure(failure);
        setConnecting(false);
    }
}

void CommandClient::handleEvent(const QString& name, const QJsonObject& data)
{
    if (m_remote && !withinRemoteReportCaps(data)) {
        kCommandClientLog.warning(QStringLiteral("dropped a \"%1\" report of the remote engine: it is larger than any engine sends").arg(name.left(64)));
        return;
    }
    if (name == QLatin1String("status")) {
        m_status = TunnelCodec::decodeStatus(data);
        appendHistory(m_uplinkHistory, double(m_status->uplink));
        appendHistory(m_downlinkHistory, double(m_status->downlink));
        Q_EMIT statusChanged();
    } else if (name == QLatin1String("groups")) {
        m_groups = TunnelCodec::decodeGroups(data.value(QLatin1String("groups")).toArray());
        Q_EMIT groupsChanged();
    } else if (name == QLatin1String("outbounds")) {
        m_outbounds = TunnelCodec::decodeItems(data.value(QLatin1String("outbounds")).toArray());
        Q_EMIT outboundsChanged();
    } else if (name == QLatin1String("logs")) {
        QList<LogEntry> lines;
        for (const ZovavuLogEntry& entry : TunnelCodec::decodeLogs(data.value(QLatin1String("entries")).toArray())) {
            lines.append({ QUuid::createUuid(), entry.level, entry.message });
        }
        m_logs.append(lines, m_logMaxLines);
        Q_EMIT logListChanged();
        if (!m_initialLogsReceived) {
            m_initialLogsReceived = true;
            Q_EMIT initialLogsReceivedChanged();
        }
    } else if (name == QLatin1String("logs.clear")) {
        clearLogs();
    } else if (name == QLatin1String("logs.level")) {
        m_defaultLogLevel = data.value(QLatin1String("level")).toInt(m_defaultLogLevel);
        Q_EMIT defaultLogLevelChanged();
    } else if (name == QLatin1String("clashMode.initialize")) {
        m_clashModes.clear();
        for (const QJsonValue& mode : data.value(QLatin1String("modes")).toArray()) {
            m_clashModes.append(mode.toString());
        }
        m_clashMode = data.value(QLatin1String("current")).toString();
        Q_EMIT clashModeChanged();
    } else if (name == QLatin1String("clashMode.update")) {
        m_clashMode = data.value(QLatin1String("mode")).toString();
        Q_EMIT clashModeChanged();
    } else if (name == QLatin1String("connections")) {
        applyConnections(TunnelCodec::decodeConnectionEvents(data));
    } else if (name == QLatin1String("disconnected")) {
        disconnect();
    }
}

void CommandClient::applyConnections(const ZovavuConnectionEvents& events)
{
    m_connections = events.appliedTo(m_connections.value_or(QList<ZovavuConnection>()));
    Q_EMIT connectionsChanged();
}

void CommandClient::setFailure(std::optional<Failure> failure)
{
    if (m_failure != failure) {
        m_failure = std::move(failure);
        Q_EMIT failureChanged();
    }
}

void CommandClient::setConnecting(bool connecting)
{
    if (m_connecting != connecting) {
        m_connecting = connecting;
        Q_EMIT isConnectingChanged();
    }
}

void CommandClient::setConnected(bool connected)
{
    if (m_connected != connected) {
        m_connected = connected;
        Q_EMIT isConnectedChanged();
    }
}

} // namespace kelvra
