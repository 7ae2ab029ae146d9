#pragma once
// What kelvra-system runs for a connection beside answering its requests: the engine streams
// it subscribed to, the tool test, Tailscale status subscription or ping it started, and its
// SSH session to a Tailscale peer. A new subscription or test replaces (and so stops) the
// connection's one before; an SSH session is refused while one runs on the connection.
// Closing the connection ends them all (forget), and so does the end of the host (clear).
// Main thread.

#include "Library/tunnel/TunnelProtocol.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <memory>

namespace kelvra {

class TunnelSocket;
class ZovavuCommandClient;
class ZovavuCommandServer;
class ZovavuTailscaleDaemon;
class ZovavuTailscaleSSHConnection;

class ExtensionConnectionSessions : public QObject {
    Q_OBJECT

public:
    // The tests leave through the outbounds of `engine`; the Tailscale work goes to `tailscale`.
    ExtensionConnectionSessions(std::shared_ptr<ZovavuCommandServer> engine, ZovavuTailscaleDaemon* tailscale, QObject* parent = nullptr);
    ~ExtensionConnectionSessions() override;

    // command.subscribe: the engine's streams, as the params name them.
    void subscribe(TunnelSocket* socket, const QJsonObject& params);
    // command.startNetworkQualityTest and command.startSTUNTest; each throws unless the test
    // can leave through the outbound the params name (ZovavuCommandError).
    void startNetworkQualityTest(TunnelSocket* socket, const QJsonObject& params);
    void startSTUNTest(TunnelSocket* socket, const QJsonObject& params);
    // tailscale.subscribe and tailscale.ping.
    void subscribeTailscale(TunnelSocket* socket);
    void startTailscalePing(TunnelSocket* socket, const QJsonObject& params);
    // Answers request `id` once the session's thread runs, or with the refusal.
    void startSSHSession(TunnelSocket* socket, qint64 id, const QJsonObject& params);
    // tailscale.ssh.input, .resize and .close of the connection's session; throws when none runs.
    void steerSSHSession(TunnelSocket* socket, const QString& method, const QJsonObject& params);

    void forget(TunnelSocket* socket);
    // Every SSH session ends with the host; each waits for its thread.
    void clear();

private:
    // Throws unless the tests can leave through `tag`: the default (empty) or a direct outbound.
    void checkTestOutbound(const QString& tag) const;

    std::shared_ptr<ZovavuCommandServer> m_engine;
    ZovavuTailscaleDaemon* m_tailscale;
    QHash<TunnelSocket*, std::shared_ptr<ZovavuCommandClient>> m_subscriptions;
    QHash<TunnelSocket*, std::shared_ptr<void>> m_tests;
    // Its thread ends and frees the session's objects when it is dropped.
    QHash<TunnelSocket*, std::shared_ptr<ZovavuTailscaleSSHConnection>> m_sshSessions;
};

} // namespace kelvra
