#include "Library/tunnel/host/ExtensionEndpoint.h"

#include "Library/core/SystemLog.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra {
namespace {

const SystemLog kExtensionEndpointLog("ExtensionEndpoint");

quint64 inodeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

} // namespace

ExtensionEndpoint::ExtensionEndpoint(QObject* parent) : QObject(parent) {}

ExtensionEndpoint::~ExtensionEndpoint()
{
    if (m_lockDescriptor >= 0) {
        ::close(m_lockDescriptor);
    }
}

ExtensionEndpoint::Lock ExtensionEndpoint::takeLock(std::chrono::milliseconds wait)
{
    const QString lock = TunnelProtocol::lockPath();
    m_lockDescriptor = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockDescriptor < 0) {
        kExtensionEndpointLog.error(QStringLiteral("cannot open the lock file %1").arg(lock));
        return Lock::unavailable;
    }
    QElapsedTimer clock;
    clock.start();
    while (::flock(m_lockDescriptor, LOCK_EX | LOCK_NB) != 0) {
        if (clock.elapsed() >= wait.count()) {
            kExtensionEndpointLog.info(QStringLiteral("another kelvra-system already serves this user; ending"));
            return Lock::heldByAnother;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Lock::taken;
}

bool ExtensionEndpoint::listen()
{
    const QString path = TunnelProtocol::socketPath();
    // We hold the user's lock, so a socket file left here belongs to a host that is gone.
    QFile::remove(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        kExtensionEndpointLog.error(QStringLiteral("cannot listen on %1: %2").arg(path, m_server->errorString()));
        return false;
    }
    m_socketInode = inodeOf(path);
    QObject::connect(m_server, &QLocalServer::newConnection, this, &ExtensionEndpoint::acceptConnections);
    auto* watch = new QTimer(this);
    QObject::connect(watch, &QTimer::timeout, this, [this, watch] {
        if (!socketFileIsOurs()) {
            // Once: what follows ends the host.
            watch->stop();
            Q_EMIT socketFileRemoved();
        }
    });
    watch->start(2000);
    return true;
}

bool ExtensionEndpoint::socketFileIsOurs() const { return m_server && inodeOf(m_server->fullServerName()) == m_socketInode; }

void ExtensionEndpoint::removeSocketFile()
{
    if (socketFileIsOurs()) {
        QFile::remove(m_server->fullServerName());
    }
}

void ExtensionEndpoint::acceptConnections()
{
    while (QLocalSocket* connection = m_server->nextPendingConnection()) {
        const auto peer = peerCredentialsOf(int(connection->socketDescriptor()));
        if (!peer || peer->uid != ::getuid()) {
            kExtensionEndpointLog.warning(QStringLiteral("refused a peer of user %1 (process %2)")
                                              .arg(peer ? qint64(peer->uid) : -1)
                                              .arg(peer ? qint64(peer->pid) : -1));
            connection->abort();
            connection->deleteLater();
            continue;
        }
        Q_EMIT connectionAccepted(new TunnelSocket(connection, this));
    }
}

} // namespace kelvra
