/*
 * Keeps one subscriber's view of an engine current: it opens a link with a subscription for the
 * chosen streams, feeds each event into the stored reports and emits a signal for what changed.
 * Control goes down through connect() to CommandStreamLink::open(); data comes back through
 * handleEvent(), CommandStreamReports::apply() and announce(). When a target names another remote
 * server, the link is closed, the reports are cleared, and the client connects again if it was
 * active. The filter and the sort are merely stored when set and travel with the next
 * subscription.
 */
#include "Library/tunnel/CommandClient.h"

#include "Library/core/SystemLog.h"
#include "Library/tunnel/RemoteReportCaps.h"
#include "Library/tunnel/TunnelCodec.h"
#include "Library/tunnel/TunnelError.h"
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
    // Reached only by a value outside the enum, as every named type returns above.
    return ZovavuCommand::status;
}

} // namespace

CommandClient::CommandClient(QList<ConnectionType> types, int logMaxLines, const CommandTarget* target, QObject* parent)
    : QObject(parent)
    , m_types(std::move(types))
    , m_logMaxLines(logMaxLines)
    , m_followsTarget(target != nullptr)
    , m_target(target)
    , m_reports(logMaxLines)
{
    // Written with QObject:: because this class's own connect() hides the inherited one.
    QObject::connect(&m_link, &CommandStreamLink::connectedChanged, this, &CommandClient::isConnectedChanged);
    QObject::connect(&m_link, &CommandStreamLink::connectingChanged, this, &CommandClient::isConnectingChanged);
    QObject::connect(&m_link, &CommandStreamLink::failureChanged, this, &CommandClient::failureChanged);
    QObject::connect(&m_link, &CommandStreamLink::eventReceived, this, &CommandClient::handleEvent);
    // The link emits lost before connectedChanged, so whoever hears that the connection is gone
    // already finds the status forgotten.
    QObject::connect(&m_link, &CommandStreamLink::lost, this, [this] {
        m_reports.forgetStatus();
        Q_EMIT statusChanged();
    });
    if (!target) {
        return;
    }
    // A page's own client (connections, the outbound picker) must show the engine that its
    // window controls, as the window's shared one does, not this device's behind its back.
    QObject::connect(target, &CommandTarget::remoteServerChanged, this, &CommandClient::targetChanged);
    // Without its target the client cannot know which engine it is meant to show.
    QObject::connect(target, &QObject::destroyed, this, &CommandClient::disconnect);
}

CommandClient::~CommandClient() = default;

void CommandClient::connect()
{
    // m_target turns null by itself when the target is destroyed; m_followsTarget tells that case
    // from a client made without one. Without this test remoteServer() would give nothing and the
    // link would open to this device's engine.
    if (m_followsTarget && !m_target) {
        return;
    }
    // One engine per connection: a change of target connects anew.
    m_link.open(remoteServer(), request());
}

std::optional<RemoteServer> CommandClient::remoteServer() const
{
    return m_target ? m_target->remoteServer() : std::nullopt;
}

std::shared_ptr<ZovavuStandaloneCommandClient> CommandClient::standaloneClient() const
{
    // Throws where connect() just returns, because the null pointer passed on below would look the
    // same as that of a client made without a target.
    if (m_followsTarget && !m_target) {
        throw TunnelError(TunnelError::notRunning, QStringLiteral("The engine window that chose this engine is closed."));
    }
    return CommandTarget::clientOf(m_target);
}

void CommandClient::disconnect() { m_link.close(); }

QJsonObject CommandClient::request() const
{
    QJsonArray commands;
    for (ConnectionType type : m_types) {
        commands.append(TunnelCodec::commandName(commandOf(type)));
    }
    // Filter and sort go out as the numbers of their enum values, so reordering those enums
    // changes what the engine is asked for.
    return { { "commands", commands }, { "logMaxLines", m_logMaxLines }, { "connectionStateFilter", int(m_stateFilter) },
        { "connectionSort", int(m_sort) } };
}

void CommandClient::targetChanged()
{
    // Read before disconnect(), which clears both flags.
    const bool wasActive = isConnected() || isConnecting();
    // The target holds the new engine before anyone hears of the change: a page that asks
    // for a connection while it redraws for the change reaches this engine, not the one before.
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
    // An idle client stays idle. If a page has already reconnected in answer to a signal above,
    // this call does nothing, because open() returns while a connection stands or is being made.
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
    // Tested before apply(), so a dropped report leaves the stored values as they were, and the
    // connection stays open. The name comes from the same sender, hence its cut to 64 characters
    // in the log.
    if (remoteServer() && !withinRemoteReportCaps(data)) {
        kCommandClientLog.warning(QStringLiteral("dropped a \"%1\" report of the remote engine: it is larger than any engine sends").arg(name.left(64)));
        return;
    }
    for (const CommandStreamReports::Change change : m_reports.apply(name, data)) {
        announce(change);
    }
}

void CommandClient::announce(CommandStreamReports::Change change)
{
    // statusChanged also covers the two traffic histories, and clashModeChanged both the mode list
    // and the current mode, so these have no change value of their own.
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
        // Closes the link as a caller's disconnect() would, and nothing here connects again.
        disconnect();
        break;
    }
}

} // namespace kelvra
