#pragma once
// A scripted kelvra-system for the engine screens' tests: a Unix-socket server at the tunnel
// socket of this test's KELVRA_HOME that speaks the tunnel protocol (TunnelProtocol.h).
//
// - Streams: a command.subscribe is answered, recorded, and followed at once by the latest
//   scripted frame of each subscribed stream (status, groups, logs up to the subscriber's
//   line limit, clash modes, connections, outbounds), as the engine greets a new client;
//   every frame scripted later goes to each subscriber of its stream as it is sent.
// - One-shot commands (command.selectOutbound, command.urlTest, ...) and probe.latency,
//   appFilter.status are recorded with their parameters and answered with success ({} or a
//   scripted result), or with the error scripted for that method.
// - Tunnel: tunnel.status and tunnel.watch answer the scripted status (watchers receive each
//   change); tunnel.start connects, tunnel.reload answers the status, and tunnel.stop
//   answers and then goes away like the real host (the socket closes and its file goes).
//   The status names no process (pid 0), so nothing ever tries to end the test process.
// - SSH sessions: tailscale.ssh.start is recorded with its options and answered {} (or the
//   error scripted for it); the test then sends the session's banner, ready, output, exit and
//   error events on that session's connection, and reads the input, resizes and close that
//   arrived on it and whether the connection closed.
// Peers of another user are refused. Main thread only.

#include "Library/core/DomainError.h"
#include "Library/engine/ZovavuConnection.h"
#include "Library/engine/ZovavuLogEntry.h"
#include "Library/engine/ZovavuOutboundGroup.h"
#include "Library/engine/ZovavuStatusMessage.h"
#include "Library/engine/ZovavuTailscale.h"
#include "Library/tunnel/TailscaleSSHCodec.h"
#include "Library/tunnel/TunnelStatus.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QLocalServer;

namespace kelvra {
class TunnelSocket;
}

namespace kelvra::test {

class ScriptedCommandPeer : public QObject {
    Q_OBJECT

public:
    struct Received {
        QString method;
        QJsonObject params;
    };

    struct Subscription {
        QStringList commands; // stream names as sent ("status", "groups", "log", ...)
        int logMaxLines = 0;
        int connectionStateFilter = 0;
        int connectionSort = 0;
    };

    // Listens at once; throws when the socket cannot be made.
    ScriptedCommandPeer();
    ~ScriptedCommandPeer() override;

    // Listens again after tunnel.stop or close(); the scripted state is kept.
    void listen();
    // Drops every connection and removes the socket, as a host that ends.
    void close();
    bool isListening() const;

    // Tunnel status, answered and sent to watchers when it changes.
    void setTunnelStatus(TunnelStatus status, std::optional<QDateTime> connectedAt = std::nullopt);
    TunnelStatus tunnelStatus() const { return m_tunnelStatus; }

    // Stream frames.
    void sendStatus(const ZovavuStatusMessage& status);
    // A status frame that only reports the engine's memory and thread count.
    void sendMemory(qint64 residentBytes, qint32 threads = 8);
    void sendGroups(const QList<ZovavuOutboundGroup>& groups);
    void sendOutbounds(const QList<ZovavuOutboundGroupItem>& outbounds);
    void sendLogs(const QList<ZovavuLogEntry>& entries);
    void sendClearLogs();
    void sendDefaultLogLevel(int level);
    void sendClashModes(const QStringList& modes, const QString& current);
    void sendClashModeUpdate(const QString& mode);
    void sendConnections(const ZovavuConnectionEvents& events);
    // Tells subscribers the engine went away ("disconnected" with a message).
    void sendDisconnected(const QString& message);

    // One SSH session the client started, in the order they arrived.
    struct SSHSession {
        ZovavuTailscaleSSHOptions options;
        // Every input message's bytes, joined in order.
        QByteArray input;
        QList<TailscaleSSHCodec::Resize> resizes;
        bool closeRequested = false;
        bool connectionClosed = false;
    };
    QList<SSHSession> sshSessions() const;
    bool waitForSSHSessions(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits until `condition` holds for session `index` (which must exist by then).
    bool waitForSSHSession(int index, const std::function<bool(const SSHSession&)>& condition,
        std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void sendSSHBanner(int index, const QString& text);
    void sendSSHReady(int index);
    void sendSSHOutput(int index, const QByteArray& bytes);
    void sendSSHExit(int index, qint32 exitCode, const std::optional<QString>& signal = std::nullopt,
        const std::optional<QString>& errorMessage = std::nullopt);
    void sendSSHError(int index, const std::optional<QString>& message);

    // Answers of one-shot requests: a result for `method` ("command.getSystemProxyStatus",
    // "probe.latency", ...) or an error; the latest script for a method holds until changed.
    void answer(const QString& method, const QJsonObject& result);
    void fail(const QString& method, const DomainError& error);
    void succeed(const QString& method);
    // A method that is never answered (the client's time-out is what gets tested).
    void hang(const QString& method);

    // What arrived, in order (subscriptions and tunnel requests included).
    QList<Received> received() const { return m_received; }
    QList<Received> received(const QString& method) const;
    // Generous: a loaded machine runs the whole suite beside these waits.
    bool waitForRequest(const QString& method, int count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    QList<Subscription> subscriptions() const;
    bool waitForSubscribers(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    int connectionCount() const;

private:
    struct Connection {
        QPointer<TunnelSocket> socket;
        std::optional<Subscription> subscription;
        bool watching = false;
    };
    struct Script {
        std::optional<QJsonObject> result;
        std::optional<DomainError> error;
        bool hang = false;
    };

    struct SSHConnection {
        QPointer<TunnelSocket> socket;
        SSHSession session;
    };

    void accept();
    void sendSSHEvent(int index, const QString& name, const QJsonObject& data);
    SSHConnection* findSSH(TunnelSocket* socket);
    void handle(TunnelSocket* socket, qint64 id, const QString& method, const QJsonObject& params);
    QJsonObject tunnelStatusObject() const;
    void broadcast(const QString& stream, const QString& event, const QJsonObject& data);
    void greet(Connection& connection);
    Connection* find(TunnelSocket* socket);

    QLocalServer* m_server = nullptr;
    QList<Connection> m_connections;
    QList<Received> m_received;
    QList<SSHConnection> m_sshConnections;
    QHash<QString, Script> m_scripts;
    TunnelStatus m_tunnelStatus = TunnelStatus::disconnected;
    std::optional<QDateTime> m_connectedAt;

    std::optional<QJsonObject> m_status;
    std::optional<QJsonObject> m_groups;
    std::optional<QJsonObject> m_outbounds;
    std::optional<QJsonObject> m_clashModes;
    // Every connection sent so far, as a newcomer gets them.
    std::optional<QList<ZovavuConnection>> m_knownConnections;
    std::optional<int> m_logLevel;
    QList<ZovavuLogEntry> m_logs;
};

} // namespace kelvra::test
