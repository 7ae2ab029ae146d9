/*
 * Prepares an SSH end-to-end test in stages: the sshd, the process environment, the user's key,
 * the fake daemon and last the host. Later stages use what earlier ones produced, such as sshd's
 * port and host key. A failed stage returns early with ready still false, so a test must check
 * that flag before it uses the daemon or host pointers, which may be null.
 */
#include "tests/tailscale/TailscaleSSHFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvra::test {

QByteArray statusWithLoopbackPeer(const QString& hostKey)
{
    QJsonObject status = QJsonDocument::fromJson(tailscaleFixture(QStringLiteral("status.json"))).object();
    QJsonObject peers = status.value(QLatin1String("Peer")).toObject();
    // Qt hands out copies here, so a changed node is written back through the iterator and the
    // peers are put back into the status below; peers with other host names keep their values.
    for (auto it = peers.begin(); it != peers.end(); ++it) {
        QJsonObject node = it.value().toObject();
        if (node.value(QLatin1String("HostName")).toString() == QLatin1String("build-server")) {
            node.insert(QStringLiteral("TailscaleIPs"), QJsonArray { QStringLiteral("127.0.0.1") });
            node.insert(QStringLiteral("sshHostKeys"), QJsonArray { hostKey });
            *it = node;
        }
    }
    status.insert(QStringLiteral("Peer"), peers);
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}

TailscaleSSHFixture::TailscaleSSHFixture(UserKey userKey)
    : home(qEnvironmentVariable("KELVRA_HOME") + QStringLiteral("/ssh-home"))
    , sshd(qEnvironmentVariable("KELVRA_HOME") + QStringLiteral("/sshd"))
{
    if (!sshd.isRunning()) {
        return;
    }
    qputenv("HOME", home.toUtf8());
    qputenv("KELVRA_TAILSCALE_SSH_PORT", QByteArray::number(sshd.port()));
    // The environment belongs to the whole process, so a socket set by an earlier agent fixture is
    // cleared here; the keyFile and nowhere cases then run without an agent.
    qunsetenv("SSH_AUTH_SOCK");
    if (userKey == UserKey::agent) {
        const QString socket = sshd.startAgent();
        if (socket.isEmpty()) {
            return;
        }
        qputenv("SSH_AUTH_SOCK", socket.toUtf8());
    } else if (userKey == UserKey::keyFile && !sshd.installUserKey(home)) {
        return;
    }
    daemon = startFakeDaemon(socketPath);
    daemon->on("GET", statusPath, FixtureResponse::json(200, statusWithLoopbackPeer(sshd.hostKeyLine())));
    host = std::make_unique<TailscaleHostFixture>(socketPath);
    ready = host->started;
}

QString TailscaleSSHFixture::userName()
{
    return QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? QByteArray("root") : qgetenv("USER"));
}

ZovavuTailscaleSSHOptions TailscaleSSHFixture::options() const
{
    ZovavuTailscaleSSHOptions options;
    options.endpointTag = QStringLiteral("ts-ep");
    options.peerAddress = QStringLiteral("127.0.0.1");
    options.username = userName();
    options.terminalType = QStringLiteral("xterm-256color");
    options.hostKeys = { sshd.hostKeyLine() };
    return options;
}

} // namespace kelvra::test
