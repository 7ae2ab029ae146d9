/*
 * Plays the host's side of the tunnel socket, so clients can be tested without a real host.
 * Accepted connections go into a list, and each request is recorded, checked against the scripts a
 * test has set, and then answered by name. The send methods push events to subscribers and mostly
 * also keep the latest state, which greet replays to whoever subscribes later. SSH sessions sit in
 * a list of their own that outlasts their connections, and tests address them by index in order of
 * start. The wait methods poll these lists until a condition holds or time runs out.
 */
#include "tests/support/ScriptedCommandPeer.h"

#include "Library/tunnel/TunnelCodec.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelSocket.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace kelvra::test {
namespace {

// The stream each event belongs to, named as command.subscribe names it.
const QString kStatus = QStringLiteral("status");
const QString kGroups = QStringLiteral("groups");
const QString kLog = QStringLiteral("log");
const QString kClashMode = QStringLiteral("clashMode");
const QString kConnections = QStringLiteral("connections");
const QString kOutbounds = QStringLiteral("outbounds");

} // namespace

// Starts listening at once, so a failure to listen is thrown from here.
ScriptedCommandPeer::ScriptedCommandPeer()
{
    // The names must be the protocol's, or the scripted streams would never match.
    Q_ASSERT(TunnelCodec::commandName(ZovavuCommand::status) == kStatus);
    Q_ASSERT(TunnelCodec::commandName(ZovavuCommand::log) == kLog);
    listen();
}

ScriptedCommandPeer::~ScriptedCommandPeer() { close(); }

// Does nothing while a server exists. After close it opens the same path again, which lets a test
// bring the peer back.
void ScriptedCommandPeer::listen()
{
    if (m_server) {
        return;
    }
    const QString path = TunnelProtocol::socketPath();
    // A socket file left by an earlier run would make listen fail with the address in use.
    QFile::remove(path);
    m_server = new QLocalServer(this);
    // Lets only the current user connect to the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        // Copied before the server that holds it is deleted. The pointer is then cleared, or the
        // next listen would return early as if it were running.
        const QString reason = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        throw TunnelError(TunnelError::launchFailed, QStringLiteral("The scripted peer cannot listen on %1: %2").arg(path, reason));
    }
    connect(m_server, &QLocalServer::newConnection, this, &ScriptedCommandPeer::accept);
}

void ScriptedCommandPeer::close()
{
    // The list is emptied first and a copy is walked, because closing a socket can run the closed
    // handler, which removes entries from m_connections.
    const QList<Connection> connections = std::exchange(m_connections, {});
    for (const Connection& connection : connections) {
        if (connection.socket) {
            connection.socket->close();
            connection.socket->deleteLater();
        }
    }
    if (m_server) {
        // Read before closing, as QLocalServer forgets its name when it closes.
        const QString path = m_server->fullServerName();
        m_server->close();
        delete m_server;
        m_server = nullptr;
        QFile::remove(path);
    }
}

bool ScriptedCommandPeer::isListening() const { return m_server && m_server->isListening(); }

void ScriptedCommandPeer::accept()
{
    // One signal can stand for several waiting connections, so this takes them until none is left.
    while (QLocalSocket* raw = m_server->nextPendingConnection()) {
        const auto peer = peerCredentialsOf(int(raw->socketDescriptor()));
        // A process of another user, or one whose credentials cannot be read, is cut off before
        // any request is handled.
        if (!peer || peer->uid != ::getuid()) {
            raw->abort();
            raw->deleteLater();
            continue;
        }
        auto* socket = new TunnelSocket(raw, this);
        connect(socket, &TunnelSocket::requestReceived, this,
            [this, socket](qint64 id, const QString& method, const QJsonObject& params) { handle(socket, id, method, params); });
        connect(socket, &TunnelSocket::closed, this, [this, socket] {
            // Only marked as closed, not removed: the indexes of the other sessions stay the same,
            // and a test can still look at what this one received.
            if (SSHConnection* ssh = findSSH(socket)) {
                ssh->session.connectionClosed = true;
            }
            m_connections.removeIf([socket](const Connection& connection) { return connection.socket == socket; });
            // Deleted later because this runs inside a signal of the same socket.
            socket->deleteLater();
        });
        // Starts with no subscription and not watching, so it gets no events until it asks for
        // them.
        m_connections.append({ socket, std::nullopt, false });
    }
}

// The result points into m_connections and is good only until that list changes.
ScriptedCommandPeer::Connection* ScriptedCommandPeer::find(TunnelSocket* socket)
{
    for (Connection& connection : m_connections) {
        if (connection.socket == socket) {
            return &connection;
        }
    }
    return nullptr;
}

// A hang or a scripted error comes before the built-in answers. A scripted result is used only in
// the last branch, so it does not change the reply of a method handled by name above it.
void ScriptedCommandPeer::handle(TunnelSocket* socket, qint64 id, const QString& method, const QJsonObject& params)
{
    // Recorded before the script is looked up, so a test can wait for a request that then hangs or
    // fails.
    m_received.append({ method, params });
    // Becomes null if the socket is deleted while the request is handled; the reply is then
    // dropped.
    QPointer<TunnelSocket> target(socket);
    const auto reply = [&](const QJsonObject& result) {
        if (target) {
            target->send(TunnelProtocol::reply(id, result));
        }
    };
    const auto script = m_scripts.constFind(method);
    if (script != m_scripts.constEnd()) {
        if (script->hang) {
            return;
        }
        if (script->error && target) {
            target->send(TunnelProtocol::errorReply(id, script->error->domain(), script->error->code(), script->error->description()));
            return;
        }
    }
    if (method == QLatin1String("tunnel.status") || method == QLatin1String("tunnel.reload")) {
        reply(tunnelStatusObject());
    } else if (method == QLatin1String("tunnel.watch")) {
        // The reply gives the watcher the current status to start from; later changes reach it as
        // events.
        if (Connection* connection = find(socket)) {
            connection->watching = true;
        }
        reply(tunnelStatusObject());
    } else if (method == QLatin1String("tunnel.start")) {
        // Watchers get the event from this call before the caller gets its reply.
        setTunnelStatus(TunnelStatus::connected, QDateTime::currentDateTimeUtc());
        reply(tunnelStatusObject());
    } else if (method == QLatin1String("tunnel.stop")) {
        setTunnelStatus(TunnelStatus::disconnected);
        reply({});
        // Like the real host: the reply leaves first, then the host ends.
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    } else if (method == TailscaleSSHCodec::startMethod) {
        // The new session's place in this list is the index the send methods take. The reply only
        // accepts the start; the ready event waits until a test sends it.
        m_sshConnections.append({ socket, { TailscaleSSHCodec::decodeOptions(params), {}, {}, false, false } });
        reply({});
    } else if (method == TailscaleSSHCodec::inputMethod || method == TailscaleSSHCodec::resizeMethod
        || method == TailscaleSSHCodec::closeMethod) {
        // Sent without waiting for an answer, as the host answers none of them.
        if (SSHConnection* ssh = findSSH(socket)) {
            if (method == TailscaleSSHCodec::inputMethod) {
                // Input is joined across requests: "ls" and then a newline read as one "ls\n".
                ssh->session.input += TailscaleSSHCodec::decodeBytes(params);
            } else if (method == TailscaleSSHCodec::resizeMethod) {
                ssh->session.resizes.append(TailscaleSSHCodec::decodeResize(params));
            } else {
                // Only noted: the connection stays open until the client or the test closes it.
                ssh->session.closeRequested = true;
            }
        }
    } else if (method == QLatin1String("command.subscribe")) {
        Connection* connection = find(socket);
        if (!connection) {
            return;
        }
        // Built anew for each request, so a second subscribe replaces the first and does not add
        // to it.
        Subscription subscription;
        for (const QJsonValue& name : params.value(QLatin1String("commands")).toArray()) {
            subscription.commands.append(name.toString());
        }
        // A request that leaves this out gets 300 lines; the filter and the sort below fall back
        // to 0.
        subscription.logMaxLines = params.value(QLatin1String("logMaxLines")).toInt(300);
        subscription.connectionStateFilter = params.value(QLatin1String("connectionStateFilter")).toInt();
        subscription.connectionSort = params.value(QLatin1String("connectionSort")).toInt();
        connection->subscription = subscription;
        reply({});
        // Comes after the reply, so the client has its answer before the first event.
        greet(*connection);
    } else {
        // A method without a scripted result succeeds with an empty object.
        reply(script != m_scripts.constEnd() && script->result ? *script->result : QJsonObject());
    }
}

// Brings a new subscriber up to date. The connection must already have its subscription. State
// that no test has sent yet is left out, but the log stream gets its entries event even when there
// are none.
void ScriptedCommandPeer::greet(Connection& connection)
{
    TunnelSocket* socket = connection.socket;
    const Subscription& subscription = *connection.subscription;
    const auto send = [socket](const QString& event, const QJsonObject& data) { socket->send(TunnelProtocol::event(event, data)); };
    send(QStringLiteral("connected"), {});
    if (subscription.commands.contains(kStatus) && m_status) {
        send(QStringLiteral("status"), *m_status);
    }
    if (subscription.commands.contains(kGroups) && m_groups) {
        send(QStringLiteral("groups"), *m_groups);
    }
    if (subscription.commands.contains(kOutbounds) && m_outbounds) {
        send(QStringLiteral("outbounds"), *m_outbounds);
    }
    if (subscription.commands.contains(kLog)) {
        if (m_logLevel) {
            send(QStringLiteral("logs.level"), { { "level", *m_logLevel } });
        }
        // Keeps the newest lines: with 500 stored and a limit of 300 it skips the first 200. A
        // negative limit counts as 0 and gives an empty list.
        const qsizetype keep = std::min<qsizetype>(m_logs.size(), std::max(0, subscription.logMaxLines));
        send(QStringLiteral("logs"), { { "entries", TunnelCodec::encode(m_logs.mid(m_logs.size() - keep)) } });
    }
    if (subscription.commands.contains(kClashMode) && m_clashModes) {
        send(QStringLiteral("clashMode.initialize"), *m_clashModes);
    }
    if (subscription.commands.contains(kConnections) && m_knownConnections) {
        // A newcomer gets the whole list, as a reset, whatever the last frame was.
        send(QStringLiteral("connections"), TunnelCodec::encode(ZovavuConnectionEvents { true, *m_knownConnections, {} }));
    }
}

// The time is in milliseconds since the epoch, or JSON null when there is none.
QJsonObject ScriptedCommandPeer::tunnelStatusObject() const
{
    return { { "status", rawValue(m_tunnelStatus) },
        { "connectedAt", m_connectedAt ? QJsonValue(m_connectedAt->toMSecsSinceEpoch()) : QJsonValue() }, { "pid", 0 } };
}

// Does nothing when neither value changes. Connected without a time takes the current one, so
// passing it twice that way sends two events, as the missing time never equals the stored one.
void ScriptedCommandPeer::setTunnelStatus(TunnelStatus status, std::optional<QDateTime> connectedAt)
{
    if (status == m_tunnelStatus && connectedAt == m_connectedAt) {
        return;
    }
    m_tunnelStatus = status;
    m_connectedAt = status == TunnelStatus::connected ? connectedAt.value_or(QDateTime::currentDateTimeUtc()) : connectedAt;
    const QJsonObject event = TunnelProtocol::event(QStringLiteral("tunnel.status"), tunnelStatusObject());
    for (const Connection& connection : std::as_const(m_connections)) {
        if (connection.watching && connection.socket) {
            connection.socket->send(event);
        }
    }
}

// The stream picks who gets the message and the event names it. The two differ where a stream has
// several events: "logs.level" and "logs.clear" both go to subscribers of the log stream.
void ScriptedCommandPeer::broadcast(const QString& stream, const QString& event, const QJsonObject& data)
{
    const QJsonObject message = TunnelProtocol::event(event, data);
    for (const Connection& connection : std::as_const(m_connections)) {
        if (connection.socket && connection.subscription && connection.subscription->commands.contains(stream)) {
            connection.socket->send(message);
        }
    }
}

void ScriptedCommandPeer::sendStatus(const ZovavuStatusMessage& status)
{
    // Kept as well as sent, so that greet can replay it; groups, outbounds and clash modes work
    // the same way.
    m_status = TunnelCodec::encode(status);
    broadcast(kStatus, QStringLiteral("status"), *m_status);
}

// Replaces the whole last status: fields other than these two go back to their defaults.
void ScriptedCommandPeer::sendMemory(qint64 residentBytes, qint32 threads)
{
    ZovavuStatusMessage status;
    status.memory = residentBytes;
    status.goroutines = threads;
    sendStatus(status);
}

void ScriptedCommandPeer::sendGroups(const QList<ZovavuOutboundGroup>& groups)
{
    m_groups = QJsonObject { { "groups", TunnelCodec::encode(groups) } };
    broadcast(kGroups, QStringLiteral("groups"), *m_groups);
}

void ScriptedCommandPeer::sendOutbounds(const QList<ZovavuOutboundGroupItem>& outbounds)
{
    m_outbounds = QJsonObject { { "outbounds", TunnelCodec::encode(outbounds) } };
    broadcast(kOutbounds, QStringLiteral("outbounds"), *m_outbounds);
}

void ScriptedCommandPeer::sendLogs(const QList<ZovavuLogEntry>& entries)
{
    // The full history is kept for newcomers, while current subscribers get only the new entries,
    // whatever limit they asked for.
    m_logs.append(entries);
    broadcast(kLog, QStringLiteral("logs"), { { "entries", TunnelCodec::encode(entries) } });
}

void ScriptedCommandPeer::sendClearLogs()
{
    // Empties the history too, or later subscribers would be sent lines that the others were told
    // to drop.
    m_logs.clear();
    broadcast(kLog, QStringLiteral("logs.clear"), {});
}

void ScriptedCommandPeer::sendDefaultLogLevel(int level)
{
    m_logLevel = level;
    broadcast(kLog, QStringLiteral("logs.level"), { { "level", level } });
}

void ScriptedCommandPeer::sendClashModes(const QStringList& modes, const QString& current)
{
    m_clashModes = QJsonObject { { "modes", QJsonArray::fromStringList(modes) }, { "current", current } };
    broadcast(kClashMode, QStringLiteral("clashMode.initialize"), *m_clashModes);
}

void ScriptedCommandPeer::sendClashModeUpdate(const QString& mode)
{
    // Without an earlier mode list there is nothing to update; subscribers still get the event,
    // but a later one is greeted without modes.
    if (m_clashModes) {
        (*m_clashModes)[QStringLiteral("current")] = mode;
    }
    broadcast(kClashMode, QStringLiteral("clashMode.update"), { { "mode", mode } });
}

void ScriptedCommandPeer::sendConnections(const ZovavuConnectionEvents& events)
{
    // Folds the change into the full list that greet sends as a reset, while current subscribers
    // get just the change.
    m_knownConnections = events.appliedTo(m_knownConnections.value_or(QList<ZovavuConnection>()));
    broadcast(kConnections, QStringLiteral("connections"), TunnelCodec::encode(events));
}

// Sends the event only. The sockets stay open and the subscriptions stand, so later broadcasts
// still arrive.
void ScriptedCommandPeer::sendDisconnected(const QString& message)
{
    const QJsonObject event = TunnelProtocol::event(QStringLiteral("disconnected"), { { "message", message } });
    for (const Connection& connection : std::as_const(m_connections)) {
        if (connection.socket && connection.subscription) {
            connection.socket->send(event);
        }
    }
}

// Each method has one script, so answer, fail and hang replace one another; it applies to each
// request until replaced or removed.
void ScriptedCommandPeer::answer(const QString& method, const QJsonObject& result) { m_scripts[method] = { result, std::nullopt, false }; }

void ScriptedCommandPeer::fail(const QString& method, const DomainError& error) { m_scripts[method] = { std::nullopt, error, false }; }

// Drops the method's script of any kind, a set answer included, and so returns it to its default
// reply.
void ScriptedCommandPeer::succeed(const QString& method) { m_scripts.remove(method); }

void ScriptedCommandPeer::hang(const QString& method) { m_scripts[method] = { std::nullopt, std::nullopt, true }; }

// Returns the matching requests in the order they arrived, those that hung or failed among them.
QList<ScriptedCommandPeer::Received> ScriptedCommandPeer::received(const QString& method) const
{
    QList<Received> matching;
    for (const Received& request : m_received) {
        if (request.method == method) {
            matching.append(request);
        }
    }
    return matching;
}

// Counts from the recorded requests and not from the time of the call: to wait for a second start,
// pass 2.
bool ScriptedCommandPeer::waitForRequest(const QString& method, int count, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return received(method).size() >= count; }, timeout);
}

// Lists live subscribers only, so the size goes down when one disconnects.
QList<ScriptedCommandPeer::Subscription> ScriptedCommandPeer::subscriptions() const
{
    QList<Subscription> all;
    for (const Connection& connection : m_connections) {
        if (connection.socket && connection.subscription) {
            all.append(*connection.subscription);
        }
    }
    return all;
}

bool ScriptedCommandPeer::waitForSubscribers(int count, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return subscriptions().size() >= count; }, timeout);
}

// Gives the first session started on this socket, or null for a socket that never started one.
ScriptedCommandPeer::SSHConnection* ScriptedCommandPeer::findSSH(TunnelSocket* socket)
{
    for (SSHConnection& connection : m_sshConnections) {
        if (connection.socket == socket) {
            return &connection;
        }
    }
    return nullptr;
}

QList<ScriptedCommandPeer::SSHSession> ScriptedCommandPeer::sshSessions() const
{
    QList<SSHSession> sessions;
    for (const SSHConnection& connection : m_sshConnections) {
        sessions.append(connection.session);
    }
    return sessions;
}

// Sessions whose connection has closed still count.
bool ScriptedCommandPeer::waitForSSHSessions(int count, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return m_sshConnections.size() >= count; }, timeout);
}

bool ScriptedCommandPeer::waitForSSHSession(int index, const std::function<bool(const SSHSession&)>& condition,
    std::chrono::milliseconds timeout)
{
    // The index is checked first, so the condition never runs on a session that has not started
    // yet.
    return waitUntil([&] { return index < m_sshConnections.size() && condition(m_sshConnections[index].session); }, timeout);
}

void ScriptedCommandPeer::sendSSHEvent(int index, const QString& name, const QJsonObject& data)
{
    Q_ASSERT(index < m_sshConnections.size());
    // Null once the connection has been deleted; the event is then dropped without an error.
    if (const QPointer<TunnelSocket>& socket = m_sshConnections[index].socket) {
        socket->send(TunnelProtocol::event(name, data));
    }
}

void ScriptedCommandPeer::sendSSHBanner(int index, const QString& text)
{
    sendSSHEvent(index, TailscaleSSHCodec::bannerEvent, TailscaleSSHCodec::bannerData(text));
}

void ScriptedCommandPeer::sendSSHReady(int index) { sendSSHEvent(index, TailscaleSSHCodec::readyEvent, {}); }

void ScriptedCommandPeer::sendSSHOutput(int index, const QByteArray& bytes)
{
    sendSSHEvent(index, TailscaleSSHCodec::outputEvent, TailscaleSSHCodec::bytesData(bytes));
}

// Reports the end of the session but leaves the connection open, so closing it is a separate step.
void ScriptedCommandPeer::sendSSHExit(int index, qint32 exitCode, const std::optional<QString>& signal,
    const std::optional<QString>& errorMessage)
{
    sendSSHEvent(index, TailscaleSSHCodec::exitEvent, TailscaleSSHCodec::exitData(exitCode, signal, errorMessage));
}

void ScriptedCommandPeer::sendSSHError(int index, const std::optional<QString>& message)
{
    sendSSHEvent(index, TailscaleSSHCodec::errorEvent, TailscaleSSHCodec::errorData(message));
}

int ScriptedCommandPeer::connectionCount() const
{
    // Skips entries whose socket has already been deleted.
    return int(std::count_if(m_connections.begin(), m_connections.end(), [](const Connection& c) { return !c.socket.isNull(); }));
}

} // namespace kelvra::test
