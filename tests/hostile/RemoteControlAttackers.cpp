/*
 * Opens connections to a local port from other loopback addresses and keeps them idle or drives
 * them through TLS. connectFromAttacker makes each socket. IdlePeers polls its raw sockets on a
 * thread, TlsPeers hands them to QSslSocket and reacts to signals, and TlsFlood runs several
 * TlsPeers on one worker thread. The counters are atomic because other threads read them.
 */
#include "tests/hostile/RemoteControlAttackers.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvra::test {
namespace {

// Bounds all connections one IdlePeers ever opens, not those open at once; after that, closed
// places stay empty.
constexpr int kMaximumIdleConnections = 20000;

sockaddr_in addressOf(const char* address, quint16 port)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &result.sin_addr);
    return result;
}

} // namespace

const char* const kAttackerAddress = "127.0.0.2";

// Index 0 is kAttackerAddress itself and index 3 is 127.0.0.5.
QByteArray attackerAddress(int index) { return "127.0.0." + QByteArray::number(2 + index); }

int connectFromAttacker(quint16 port, const QByteArray& from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // A full listen queue would hold a connect for a second and more; give up sooner.
    const timeval limit { 0, 200000 };
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    // Port 0 lets the kernel choose the source port; the bind has to precede the connect for the
    // host to see this address.
    const sockaddr_in source = addressOf(from.constData(), 0);
    const sockaddr_in to = addressOf("127.0.0.1", port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof(source)) != 0
        || ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// m_thread is declared after m_stop and m_opened, so both are initialised before run starts to use
// them.
IdlePeers::IdlePeers(quint16 port, int count, QByteArray from)
    : m_thread([this, port, count, from = std::move(from)] { run(port, count, from); })
{
}

IdlePeers::~IdlePeers()
{
    // Set before the join, which would otherwise never return; the 20 ms poll limit lets the loop
    // notice soon.
    m_stop = true;
    m_thread.join();
}

void IdlePeers::run(quint16 port, int count, const QByteArray& from)
{
    std::vector<int> peers(size_t(count), -1);
    while (!m_stop) {
        std::vector<pollfd> watched;
        for (int& fd : peers) {
            if (fd < 0 && m_opened < kMaximumIdleConnections) {
                fd = connectFromAttacker(port, from);
                m_opened += fd >= 0 ? 1 : 0;
            }
            if (fd >= 0) {
                watched.push_back({ fd, POLLIN, 0 });
            }
        }
        ::poll(watched.data(), nfds_t(watched.size()), 20);
        for (const pollfd& entry : watched) {
            char byte;
            // End of stream or an error frees the place for the next round; a byte from the host
            // is dropped and the peer stays.
            if (entry.revents != 0 && ::recv(entry.fd, &byte, 1, MSG_DONTWAIT) <= 0) {
                for (int& fd : peers) {
                    if (fd == entry.fd) {
                        ::close(fd);
                        fd = -1;
                    }
                }
            }
        }
    }
    for (const int fd : peers) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

TlsPeers::TlsPeers(quint16 port, int count, bool reopen, int maximum, Behaviour behaviour, QByteArray from)
    : m_port(port)
    , m_reopen(reopen)
    , m_maximum(maximum)
    , m_behaviour(std::move(behaviour))
    , m_from(std::move(from))
{
    for (int i = 0; i < count; ++i) {
        open();
    }
}

// Closes the sockets while the members their handlers use still exist.
TlsPeers::~TlsPeers() { stop(); }

void TlsPeers::stop()
{
    // Set first, because an abort can emit disconnected, and its handler would open a new peer.
    m_stopped = true;
    for (QSslSocket* peer : findChildren<QSslSocket*>()) {
        peer->abort();
        delete peer;
    }
}

void TlsPeers::open()
{
    if (m_stopped || m_opened >= m_maximum) {
        return;
    }
    const int fd = connectFromAttacker(m_port, m_from);
    if (fd < 0) {
        return;
    }
    ++m_opened;
    auto* peer = new QSslSocket(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    peer->setSslConfiguration(configuration);
    if (!peer->setSocketDescriptor(fd)) {
        ::close(fd);
        delete peer;
        return;
    }
    QObject::connect(peer, &QSslSocket::encrypted, this, [this, peer] {
        ++m_encrypted;
        m_behaviour(peer);
    });
    QObject::connect(peer, &QSslSocket::readyRead, this, [this, peer] { m_behaviour(peer); });
    QObject::connect(peer, &QSslSocket::encryptedBytesWritten, this, [this, peer] { m_behaviour(peer); });
    // A failed handshake may end in an error without a disconnection: either counts once.
    const auto gone = [this, peer] {
        if (peer->property("gone").toBool()) {
            return;
        }
        // Marks the peer before anything else, so the second of the two signals does not count or
        // reopen again.
        peer->setProperty("gone", true);
        ++m_closed;
        // Deferred, since this runs inside a signal of that same socket.
        peer->deleteLater();
        if (m_reopen) {
            open();
        }
    };
    QObject::connect(peer, &QSslSocket::disconnected, this, gone);
    QObject::connect(peer, &QSslSocket::errorOccurred, this, gone);
    peer->startClientEncryption();
}

TlsFlood::TlsFlood(quint16 port, const QList<QByteArray>& addresses, int count, int maximumPerAddress, TlsPeers::Behaviour behaviour)
{
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
    // Blocks until the peers exist, which keeps the captured references valid and m_peers complete
    // before it is read.
    QMetaObject::invokeMethod(
        m_worker,
        [&] {
            for (const QByteArray& address : addresses) {
                m_peers.append(new TlsPeers(port, count, true, maximumPerAddress, behaviour, address));
            }
        },
        Qt::BlockingQueuedConnection);
}

TlsFlood::~TlsFlood()
{
    // The peers go on their own thread while its event loop still runs; after quit this call would
    // wait forever.
    QMetaObject::invokeMethod(m_worker, [this] { qDeleteAll(m_peers); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

int TlsFlood::opened() const
{
    int opened = 0;
    // The list stays unchanged between constructor and destructor, so only the counters need to be
    // atomic.
    for (const TlsPeers* peers : m_peers) {
        opened += peers->opened();
    }
    return opened;
}

int TlsFlood::encrypted() const
{
    int encrypted = 0;
    for (const TlsPeers* peers : m_peers) {
        encrypted += peers->encrypted();
    }
    return encrypted;
}

} // namespace kelvra::test
