#include "Library/engine/ZovavuURLTest.h"

#include "Library/engine/ZovavuPlatformInterface.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvra {

qint64 ZovavuUptimeNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

namespace {

QString endpointText(const QHostAddress& address, quint16 port)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]:%2").arg(address.toString()).arg(port)
        : QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

// One probe; deletes itself after reporting.
class HandshakeProbe : public QObject {
public:
    HandshakeProbe(ZovavuHandshakeRequest request, std::function<void(const ZovavuHandshakeResult&)> done)
        : m_request(std::move(request)), m_done(std::move(done))
    {
        m_result.startNs = ZovavuUptimeNanoseconds();
        event("setup");
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            event("timeout");
            fail(QStringLiteral("timeout"), QStringLiteral("The TCP handshake timed out."));
        });
        m_timer.start(std::max<std::chrono::milliseconds>(m_request.timeout, std::chrono::milliseconds(1)));
    }

    ~HandshakeProbe() override { closeSocket(); }

    void begin()
    {
        QHostAddress literal;
        if (literal.setAddress(m_request.host)) {
            connectTo(literal);
            return;
        }
        QPointer<HandshakeProbe> self(this);
        m_lookupID = QHostInfo::lookupHost(m_request.host, this, [self](const QHostInfo& info) {
            if (self) {
                self->resolved(info);
            }
        });
    }

private:
    void event(const char* name) { m_result.stateEvents.append({ QString::fromLatin1(name), ZovavuUptimeNanoseconds() }); }

    void resolved(const QHostInfo& info)
    {
        m_lookupID = -1;
        for (const QHostAddress& address : info.addresses()) {
            m_result.resolvedAddresses.append(address.toString());
        }
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            fail(QStringLiteral("resolve_failed"), QStringLiteral("Cannot resolve %1: %2").arg(m_request.host, info.errorString()));
            return;
        }
        // IPv4 first: it is what most servers are reached by.
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                connectTo(address);
                return;
            }
        }
        connectTo(info.addresses().first());
    }

    void connectTo(const QHostAddress& address)
    {
        if (m_result.resolvedAddresses.isEmpty()) {
            m_result.resolvedAddresses.append(address.toString());
        }
        m_result.remoteEndpoint = endpointText(address, m_request.port);
        sockaddr_storage storage {};
        socklen_t length = 0;
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(m_request.port);
            const Q_IPV6ADDR raw = address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, &raw, sizeof(raw));
            length = sizeof(sockaddr_in6);
        } else {
            auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
            in4->sin_family = AF_INET;
            in4->sin_port = htons(m_request.port);
            in4->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof(sockaddr_in);
        }
        m_fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            fail(QStringLiteral("tcp_connect_failed"), QStringLiteral("Cannot open a socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        if (!prepareSocket()) {
            return;
        }
        m_result.connectionStartNs = ZovavuUptimeNanoseconds();
        event("preparing");
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&storage), length) == 0) {
            connected();
            return;
        }
        if (errno != EINPROGRESS) {
            connectFailed(errno);
            return;
        }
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
        const qint64 now = ZovavuUptimeNanoseconds();
        event("ready");
        sockaddr_storage local {};
        socklen_t size = sizeof(local);
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
            QHostAddress address(reinterpret_cast<sockaddr*>(&local));
            const quint16 port = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                                                             : ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
            m_result.localEndpoint = endpointText(address, port);
        }
        // A handshake always takes some time; at least 1 ms keeps "measured" apart from
        // the 0 that readers take as "no delay".
        const qint64 elapsed = now - m_result.connectionStartNs;
        m_result.delayMs = std::max<qint64>(1, (elapsed + 999'999) / 1'000'000);
        m_result.reason = QStringLiteral("tcp_handshake");
        finish();
    }

    void connectFailed(int error)
    {
        event("failed");
        fail(QStringLiteral("tcp_connect_failed"),
            QStringLiteral("Cannot connect to %1: %2").arg(m_result.remoteEndpoint, QString::fromLocal8Bit(std::strerror(error))));
    }

    void fail(const QString& reason, const QString& error)
    {
        m_result.reason = reason;
        m_result.error = error;
        finish();
    }

    void finish()
    {
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_timer.stop();
        if (m_lookupID >= 0) {
            QHostInfo::abortHostLookup(m_lookupID);
        }
        closeSocket();
        m_result.endNs = ZovavuUptimeNanoseconds();
        auto done = std::move(m_done);
        const ZovavuHandshakeResult result = m_result;
        deleteLater();
        done(result);
    }

    void closeSocket()
    {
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
    int m_lookupID = -1;
    bool m_finished = false;
};

} // namespace

void ZovavuTCPHandshake(const ZovavuHandshakeRequest& request, std::function<void(const ZovavuHandshakeResult&)> done)
{
    auto* probe = new HandshakeProbe(request, std::move(done));
    probe->begin();
}

} // namespace kelvra
