/*
 * Measures how long a TCP connection takes to open and hands the result to a callback.
 * ZovavuTCPHandshake() makes a probe that resolves the host on a pool thread, opens a non-blocking
 * socket to the first address and waits until it is writable. Success, errors and the time-out all
 * meet in finish(), which reports once and schedules the probe's deletion. The timer, the watcher
 * and the notifier need a running event loop on the calling thread.
 */
#include "Library/engine/ZovavuURLTest.h"

#include "Library/engine/ZovavuPlatformInterface.h"

#include "Library/core/BlockingIO.h"

#include <QFutureWatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvra {

// Monotonic time, so setting the wall clock cannot distort a difference of two values; a single
// value is no date. The seconds are widened before the multiplication so that it is done in 64
// bits.
qint64 ZovavuUptimeNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// "host:443" gives "host" and "[v6]:443" gives "v6", without the brackets. Text with no colon
// comes back whole, because left() with -1 takes everything.
QString ZovavuEndpointHost(const QString& endpoint)
{
    if (endpoint.startsWith(QLatin1Char('['))) {
        return endpoint.mid(1, endpoint.indexOf(QLatin1Char(']')) - 1);
    }
    return endpoint.left(endpoint.lastIndexOf(QLatin1Char(':')));
}

namespace {

using Address = sockaddr_storage;

QString addressText(const Address& address)
{
    // The IPv6 size is large enough for the text of either family.
    char buffer[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, buffer, sizeof(buffer));
    } else {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, buffer, sizeof(buffer));
    }
    return QString::fromLatin1(buffer);
}

quint16 portOf(const Address& address)
{
    return address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port)
                                         : ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

// The brackets keep the colons of an IPv6 address apart from the one before the port.
QString endpointText(const Address& address)
{
    return address.ss_family == AF_INET6 ? QStringLiteral("[%1]:%2").arg(addressText(address)).arg(portOf(address))
                                         : QStringLiteral("%1:%2").arg(addressText(address)).arg(portOf(address));
}

socklen_t lengthOf(const Address& address)
{
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// The addresses of a host (IPv4 first: what most servers are reached by), or the resolver's
// message. Blocking; runs on a worker thread.
struct Resolution {
    QList<Address> addresses;
    QString error;
};

Resolution resolve(const QString& host, quint16 port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo() would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    const int status = ::getaddrinfo(name.constData(), service.constData(), &hints, &list);
    Resolution result;
    if (status != 0) {
        result.error = QString::fromLocal8Bit(::gai_strerror(status));
        return result;
    }
    // Kept apart and appended last, so first() in resolved() is an IPv4 address whenever the host
    // has one.
    QList<Address> v6;
    for (addrinfo* item = list; item; item = item->ai_next) {
        Address address {};
        // Copied by value, since the list is freed before the result is returned.
        std::memcpy(&address, item->ai_addr, std::min<size_t>(item->ai_addrlen, sizeof(address)));
        (item->ai_family == AF_INET ? result.addresses : v6).append(address);
    }
    ::freeaddrinfo(list);
    result.addresses.append(v6);
    return result;
}

// One probe; deletes itself after reporting.
class HandshakeProbe : public QObject {
public:
    HandshakeProbe(ZovavuHandshakeRequest request, std::function<void(const ZovavuHandshakeResult&)> done)
        : m_request(std::move(request)), m_done(std::move(done))
    {
        m_result.startNs = ZovavuUptimeNanoseconds();
        markEvent("setup");
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            markEvent("timeout");
            fail(QStringLiteral("timeout"), QStringLiteral("The TCP handshake timed out."));
        });
        // Runs from construction, so the limit covers resolving as well as connecting. A timeout
        // of zero or less becomes 1 ms.
        m_timer.start(std::max<std::chrono::milliseconds>(m_request.timeout, std::chrono::milliseconds(1)));
    }

    ~HandshakeProbe() override { closeSocket(); }

    void begin()
    {
        const QString host = m_request.host;
        const quint16 port = m_request.port;
        // The probe's thread keeps running while a slow resolver answers. The worker never
        // touches the probe, which its own thread may delete meanwhile (after the time-out):
        // the watcher goes with the probe, and a late answer with it.
        auto* watcher = new QFutureWatcher<Resolution>(this);
        QObject::connect(watcher, &QFutureWatcher<Resolution>::finished, this, [this, watcher] { resolved(watcher->result()); });
        // Set only after the signal is connected, so a quick answer's finished is not missed. The
        // worker gets copies of host and port.
        watcher->setFuture(QtConcurrent::run(BlockingIO::pool(), [host, port] { return resolve(host, port); }));
    }

private:
    void markEvent(const char* name) { m_result.stateEvents.append({ QString::fromLatin1(name), ZovavuUptimeNanoseconds() }); }

    void resolved(const Resolution& resolution)
    {
        // The time-out may have reported already while the deletion is still pending; a late
        // answer must not open a connection for that run.
        if (m_finished) {
            return;
        }
        for (const Address& address : resolution.addresses) {
            m_result.resolvedAddresses.append(addressText(address));
        }
        if (resolution.addresses.isEmpty()) {
            fail(QStringLiteral("resolve_failed"), QStringLiteral("Cannot resolve %1: %2").arg(m_request.host, resolution.error));
            return;
        }
        // Only the first address is tried; the others just appear in resolvedAddresses.
        connectTo(resolution.addresses.first());
    }

    void connectTo(const Address& storage)
    {
        m_result.remoteEndpoint = endpointText(storage);
        const socklen_t length = lengthOf(storage);
        // Non-blocking, so connect() returns at once and the time-out can still fire;
        // close-on-exec keeps the descriptor out of programs started meanwhile.
        m_fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            fail(QStringLiteral("tcp_connect_failed"), QStringLiteral("Cannot open a socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        // Binding has to come before connect(), which settles the route. On false the failure has
        // been reported already.
        if (!prepareSocket()) {
            return;
        }
        // Taken after resolving and socket setup, so the delay holds the handshake alone.
        m_result.connectionStartNs = ZovavuUptimeNanoseconds();
        markEvent("preparing");
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&storage), length) == 0) {
            connected();
            return;
        }
        // EINPROGRESS means the handshake is under way; any other error is final. It is passed on
        // by value, before later calls can overwrite errno.
        if (errno != EINPROGRESS) {
            connectFailed(errno);
            return;
        }
        // The socket becomes writable when the handshake succeeds and also when it fails, so
        // SO_ERROR has to tell the two apart.
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            m_notifier->setEnabled(false);
            int error = 0;
            socklen_t size = sizeof(error);
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error == 0) {
                connected();
            } else {
                connectFailed(error);
            }
        });
    }

    bool prepareSocket()
    {
        // A named interface takes precedence: the platform's own choice is asked for only when no
        // name is given.
        if (!m_request.interfaceName.isEmpty()) {
            const QByteArray name = m_request.interfaceName.toLocal8Bit();
            if (::setsockopt(m_fd, SOL_SOCKET, SO_BINDTODEVICE, name.constData(), socklen_t(name.size())) != 0) {
                fail(QStringLiteral("bind_failed"),
                    QStringLiteral("Cannot bind to the interface %1: %2").arg(m_request.interfaceName, QString::fromLocal8Bit(std::strerror(errno))));
                return false;
            }
            return true;
        }
        if (m_request.platform && m_request.platform->usePlatformAutoDetectInterfaceControl()) {
            try {
                m_request.platform->autoDetectInterfaceControl(m_fd);
            } catch (const std::exception& error) {
                fail(QStringLiteral("bind_failed"), QString::fromUtf8(error.what()));
                return false;
            }
        }
        return true;
    }

    void connected()
    {
        // Read before anything else, so the event entry and getsockname() do not add to the delay.
        const qint64 now = ZovavuUptimeNanoseconds();
        markEvent("ready");
        sockaddr_storage local {};
        socklen_t size = sizeof(local);
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
            m_result.localEndpoint = endpointText(local);
        }
        // A handshake always takes some time; at least 1 ms keeps "measured" apart from
        // the 0 that readers take as "no delay".
        const qint64 elapsed = now - m_result.connectionStartNs;
        // Rounds up to whole milliseconds: 12,300,000 ns gives 13.
        m_result.delayMs = std::max<qint64>(1, (elapsed + 999'999) / 1'000'000);
        m_result.reason = QStringLiteral("tcp_handshake");
        finish();
    }

    void connectFailed(int error)
    {
        markEvent("failed");
        // Filled only for errors of the connection attempt; failures to resolve, open or bind are
        // told by reason and error alone.
        m_result.socketError = error;
        fail(QStringLiteral("tcp_connect_failed"),
            QStringLiteral("Cannot connect to %1: %2").arg(m_result.remoteEndpoint, QString::fromLocal8Bit(std::strerror(error))));
    }

    void fail(const QString& reason, const QString& error)
    {
        m_result.reason = reason;
        m_result.error = error;
        finish();
    }

    // The first of success, failure and time-out wins; a later call returns at the check.
    void finish()
    {
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_timer.stop();
        closeSocket();
        m_result.endNs = ZovavuUptimeNanoseconds();
        // The callback and the result are moved or copied into locals and the deletion is
        // scheduled first, so done() is the last step and depends on no member.
        auto done = std::move(m_done);
        const ZovavuHandshakeResult result = m_result;
        deleteLater();
        done(result);
    }

    void closeSocket()
    {
        // The notifier goes before the descriptor, so it never watches a number that is closed and
        // perhaps reused. Null and -1 mark both as gone, which makes the destructor's repeated
        // call do nothing.
        if (m_notifier) {
            m_notifier->setEnabled(false);
            delete m_notifier;
            m_notifier = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    ZovavuHandshakeRequest m_request;
    std::function<void(const ZovavuHandshakeResult&)> m_done;
    ZovavuHandshakeResult m_result;
    QTimer m_timer;
    QSocketNotifier* m_notifier = nullptr;
    int m_fd = -1;
    bool m_finished = false;
};

} // namespace

// The probe owns itself, so the caller gets no handle to cancel it. done runs later from the event
// loop, not within this call.
void ZovavuTCPHandshake(const ZovavuHandshakeRequest& request, std::function<void(const ZovavuHandshakeResult&)> done)
{
    auto* probe = new HandshakeProbe(request, std::move(done));
    probe->begin();
}

} // namespace kelvra
