#pragma once
// The demo's tailnet on this computer: the tailscaled stand-in (standins/TailscaledStandIn.h)
// on a Unix socket, whose node has a few peers, and the engine profile "Demo Tailnet", whose
// Tailscale endpoint kelvra-system serves from that socket.
//
// One peer, demo-shell, offers SSH: its Tailscale address is 127.0.0.1, where a throwaway
// sshd (standins/ThrowawaySshd.h) with its own host key listens, and the tailnet announces
// that key. The demo's user key is held by an ssh-agent of its own, so kelvra-system signs
// in with it and the user's own keys are never asked. Choosing an exit node marks it, logging
// out leaves the node needing a log-in, and each change is announced on the bus; a ping of a
// peer answers after that peer's latency, a direct or a relayed one, and the offline peer
// answers only that it got no reply. Nothing listens beyond loopback. Main thread.

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kelvra::test {
class FixtureServer;
class ThrowawaySshd;
struct FixtureRequest;
struct FixtureResponse;
} // namespace kelvra::test

namespace kelvra {

class KelvraDemoTailnet : public QObject {
    Q_OBJECT

public:
    static inline const QString profileName = QStringLiteral("Demo Tailnet");
    static inline const QString endpointTag = QStringLiteral("demo-tailnet");
    static inline const QString shellPeer = QStringLiteral("demo-shell");

    // Everything lives in `directory` (made when missing).
    explicit KelvraDemoTailnet(const QString& directory, QObject* parent = nullptr);
    ~KelvraDemoTailnet() override;

    // Starts sshd, the agent and the stand-in, and stores the engine profile in this
    // KELVRA_HOME; the failure, or nothing.
    std::optional<QString> start();

    QString socketPath() const;
    quint16 sshPort() const;
    QString agentSocket() const { return m_agentSocket; }
    qint64 profileID() const { return m_profileID; }

private:
    std::optional<kelvra::test::FixtureResponse> answer(const kelvra::test::FixtureRequest& request);
    kelvra::test::FixtureResponse ping(const QString& address);
    // Tells kelvra-system that the status changed (on the main thread).
    void announceChange();
    qint64 storeProfile();

    QString m_directory;
    std::unique_ptr<kelvra::test::ThrowawaySshd> m_sshd;
    std::unique_ptr<kelvra::test::FixtureServer> m_daemon;
    QString m_agentSocket;
    qint64 m_profileID = 0;
    // The status the stand-in serves; the server answers on a thread of its own.
    mutable QMutex m_mutex;
    QJsonObject m_status;
};

} // namespace kelvra
