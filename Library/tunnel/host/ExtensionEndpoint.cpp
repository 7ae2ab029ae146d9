/*
 * Keeps one host per user and hands that user's connections on. takeLock has to come before
 * listen, because listen deletes whatever socket file it finds at the path. An accepted descriptor
 * passes a user check and a capacity check before it is wrapped in a TunnelSocket and announced
 * through connectionAccepted. The connection list, stamped from one monotonic clock, serves both
 * makeRoom, which evicts at the bound, and closeIdle, which a timer runs.
 */
#include "Library/tunnel/host/ExtensionEndpoint.h"

#include "Library/core/SystemLog.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelSocket.h"
#include "Library/tunnel/host/UnixSocketListener.h"

#include <QFile>
#include <QLocalSocket>

#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra {
namespace {

const SystemLog kExtensionEndpointLog("ExtensionEndpoint");

// The inode tells this host's file from a later one at the same path. lstat examines the entry
// itself instead of following a link, and 0 stands for a file that cannot be examined.
quint64 inodeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

} // namespace

ExtensionEndpoint::ExtensionEndpoint(QObject* parent) : QObject(parent)
{
    m_clock.start();
    // A quarter of the limit is 120,000 / 4 = 30,000 ms, so a quiet connection is closed roughly 2
    // to 2.5 minutes after its last request.
    m_idleSweep.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLimit) / 4);
    QObject::connect(&m_idleSweep, &QTimer::timeout, this, &ExtensionEndpoint::closeIdle);
}

ExtensionEndpoint::~ExtensionEndpoint()
{
    if (m_lockDescriptor >= 0) {
        ::close(m_lockDescriptor);
    }
}

ExtensionEndpoint::Lock ExtensionEndpoint::takeLock(std::chrono::milliseconds wait)
{
    const QString lock = TunnelProtocol::lockPath();
    // O_CLOEXEC keeps a program executed from here from inheriting the descriptor and with it the
    // lock; O_NOFOLLOW makes the open fail when the path is a symbolic link.
    m_lockDescriptor = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockDescriptor < 0) {
        kExtensionEndpointLog.error(QStringLiteral("cannot open the lock file %1").arg(lock));
        return Lock::unavailable;
    }
    QElapsedTimer clock;
    clock.start();
    // LOCK_NB returns at once, which lets the loop bound the wait: at 20 ms a round, the default 5
    // seconds allow about 250 tries, and a wait of zero still tries once.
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
    m_socketPath = TunnelProtocol::socketPath();
    // We hold the user's lock, so a socket file left here belongs to a host that is gone.
    QFile::remove(m_socketPath);
    m_listener = new UnixSocketListener(this);
    if (!m_listener->listen(m_socketPath)) {
        kExtensionEndpointLog.error(QStringLiteral("cannot listen on %1: %2").arg(m_socketPath, m_listener->errorString()));
        return false;
    }
    // Read only now, since the file exists once the listener is bound; socketFileIsOurs compares
    // against this value.
    m_socketInode = inodeOf(m_socketPath);
    QObject::connect(m_listener, &UnixSocketListener::connectionAccepted, this, &ExtensionEndpoint::acceptConnection);
    m_idleSweep.start();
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

bool ExtensionEndpoint::socketFileIsOurs() const { return m_listener && inodeOf(m_socketPath) == m_socketInode; }

void ExtensionEndpoint::removeSocketFile()
{
    if (socketFileIsOurs()) {
        QFile::remove(m_socketPath);
    }
}

void ExtensionEndpoint::acceptConnection(int descriptor)
{
    // The descriptor belongs to this method until a QLocalSocket takes it over, so every refusal
    // on the way has to close it.
    const auto peer = peerCredentialsOf(descriptor);
    if (!peer || peer->uid != ::getuid()) {
        kExtensionEndpointLog.warning(QStringLiteral("refused a peer of user %1 (process %2)")
                                          .arg(peer ? qint64(peer->uid) : -1)
                                          .arg(peer ? qint64(peer->pid) : -1));
        ::close(descriptor);
        return;
    }
    if (!makeRoom()) {
        if (!std::exchange(m_refusing, true)) {
            kExtensionEndpointLog.warning(QStringLiteral("refusing connections: %1 are open, each holding a stream").arg(m_connections.size()));
        }
        ::close(descriptor);
        return;
    }
    m_refusing = false;
    auto* connection = new QLocalSocket;
    if (!connection->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(descriptor);
        delete connection;
        return;
    }
    auto* socket = new TunnelSocket(connection, this, &m_readBudget);
    m_connections.append({ socket, m_clock.elapsed() });
    QObject::connect(socket, &TunnelSocket::requestReceived, this, [this, socket] {
        for (Connection& open : m_connections) {
            if (open.socket == socket) {
                open.lastRequest = m_clock.elapsed();
            }
        }
    });
    Q_EMIT connectionAccepted(socket);
}

bool ExtensionEndpoint::makeRoom()
{
    // Removing dead entries first keeps them from counting toward the bound, and the loop below
    // relies on it to use each socket without a null check.
    m_connections.removeIf([](const Connection& open) { return !open.socket || !open.socket->isOpen(); });
    if (m_connections.size() < kMaxConnections) {
        return true;
    }
    // With last requests at 5,000, 9,000 and 2,000 ms, the one at 2,000 is chosen; a stream holder
    // at 100 ms is passed over.
    Connection* quietest = nullptr;
    for (Connection& open : m_connections) {
        if (!open.socket->holdsStream() && (!quietest || open.lastRequest < quietest->lastRequest)) {
            quietest = &open;
        }
    }
    if (!quietest) {
        return false;
    }
    // `quietest` points into the list and dangles after the removal, so the socket is copied out
    // first. It leaves the list before it is closed, so nothing that runs during the close finds
    // it there.
    const QPointer<TunnelSocket> dropped = quietest->socket;
    m_connections.removeIf([&](const Connection& open) { return open.socket == dropped; });
    dropped->close();
    return true;
}

void ExtensionEndpoint::closeIdle()
{
    // At a clock of 500,000 ms the threshold is 380,000, and a last request at or before that
    // counts as idle. During the first two minutes it is negative, so nothing qualifies.
    const qint64 quietSince = m_clock.elapsed() - std::chrono::duration_cast<std::chrono::milliseconds>(kIdleLimit).count();
    QList<QPointer<TunnelSocket>> idle;
    for (const Connection& open : std::as_const(m_connections)) {
        if (open.socket && open.lastRequest <= quietSince && !open.socket->holdsStream()) {
            idle.append(open.socket);
        }
    }
    m_connections.removeIf([&](const Connection& open) { return !open.socket || idle.contains(open.socket); });
    // Closing waits until the list is final, and the pointer is checked again in case closing one
    // socket destroyed another.
    for (const QPointer<TunnelSocket>& socket : std::as_const(idle)) {
        if (socket) {
            socket->close();
        }
    }
}

} // namespace kelvra
