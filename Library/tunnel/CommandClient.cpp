#include "Library/tunnel/CommandClient.h"

#include "Library/core/SystemLog.h"
#include "Library/tunnel/CommandTargetNotifier.h"
#include "Library/tunnel/RemoteReportCaps.h"
#include "Library/tunnel/TunnelCodec.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <QJsonArray>

namespace kelvra {
namespace {

const SystemLog kCommandClientLog("CommandClient");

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

} // namespace

CommandClient::CommandClient(QList<ConnectionType> types, int logMaxLines, bool localOnly, QObject* parent)
    : QObject(parent)
    , m_types(std::move(types))
    , m_logMaxLines(logMaxLines)
    , m_localOnly(localOnly)
    , m_reports(logMaxLines)
{
    QObject::connect(&m_link, &CommandStreamLink::connectedChanged, this, &CommandClient::isConnectedChanged);
    QObject::connect(&m_link, &CommandStreamLink::connectingChanged, this, &CommandClient::isConnectingChanged);
    QObject::connect(&m_link, &CommandStreamLink::failureChanged, this, &CommandClient::failureChanged);
    QObject::connect(&m_link, &CommandStreamLink::eventReceived, this, &CommandClient::handleEvent);
    QObject::connect(&m_link, &CommandStreamLink::lost, this, [this] {
        m_reports.forgetStatus();
        Q_EMIT statusChanged();
    });
    if (m_localOnly) {
        return;
    }
    // A page's own client (connections, the outbound picker) must show the engine that the
    // engine windows control, as the shared one does, not this device's behind its back.
    m_remote = CommandTarget::remoteServer();
    QObject::connect(&CommandTargetNotifier::shared(), &CommandTargetNotifier::remoteServerChanged, this,
        [this] { setRemoteServer(CommandTarget::remoteServer()); });
}

CommandClient::~CommandClient() = default;

void CommandClient::connect()
{
    // One engine per connection: a change of target connects anew.
    m_link.open(m_localOnly ? std::nullopt : m_remote, request());
}

void CommandClient::disconnect() { m_link.close(); }

QJsonObject CommandClient::request() const
{
    QJsonArray commands;
    for (ConnectionType type : m_types) {
        commands.append(TunnelCodec::commandName(commandOf(type)));
    }
    return { { "commands", commands }, { "logMaxLines", m_logMaxLines }, { "connectionStateFilter", int(m_stateFilter) },
        { "connectionSort", int(m_sort) } };
}

void CommandClient::setRemoteServer(std::optional<RemoteServer> server)
{
    if (m_remote == server) {
        return;
    }
    const bool wasActive = isConnected() || isConnecting();
    // The new engine is the target before anyone hears of the change: a page that asks for
    // a connection while it redraws for the change must reach this engine, not the one before.
    m_remote = std::move(server);
    disconnect();
    m_link.clearFailure();
    // Nothing of the engine before may show as the new engine's.
    m_reports.forgetEngine();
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
    m_reports.clearLogs();
    Q_EMIT logListChanged();
}

void CommandClient::handleEvent(const QString& name, const QJsonObject& data)
{
    if (m_remote && !withinRemoteReportCaps(data)) {
        kCommandClientLog.warning(QStringLiteral("dropped a \"%1\" report of the remote engine: it is larger than any engine sends").arg(name.left(64)));
        return;
    }
    for (const CommandStreamReports::Change change : m_reports.apply(name, data)) {
        announce(change);
    }
}

void CommandClient::announce(CommandStreamReports::Change change)
{
    switch (change) {
    case CommandStreamReports::Change::status:
        Q_EMIT statusChanged();
        break;
    case CommandStreamReports::Change::groups:
        Q_EMIT groupsChanged();
        break;
    case CommandStreamReports::Change::outbounds:
        Q_EMIT outboundsChanged();
        break;
    case CommandStreamReports::Change::logs:
        Q_EMIT logListChanged();
        break;
    case CommandStreamReports::Change::defaultLogLevel:
        Q_EMIT defaultLogLevelChanged();
        break;
    case CommandStreamReports::Change::initialLogs:
        Q_EMIT initialLogsReceivedChanged();
        break;
    case CommandStreamReports::Change::clashMode:
        Q_EMIT clashModeChanged();
        break;
    case CommandStreamReports::Change::connections:
        Q_EMIT connectionsChanged();
        break;
    case CommandStreamReports::Change::disconnected:
        disconnect();
        break;
    }
}

} // namespace kelvra
