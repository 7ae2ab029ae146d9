/*
 * Turns a fixed table of regions into open loopback sockets, then into the JSON list that points
 * at them. The constructor walks the table once, opens a port for each row and records it in
 * m_regions; serverList() later reads those records and opens nothing. Ordinary rows get a Qt
 * listener whose signals need a running event loop, while a silent row gets raw descriptors that
 * Qt does not own.
 */
#include "demo/KelvraDemoRegions.h"

#include "Library/core/DomainError.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvra::demo {
namespace {

struct Plan {
    const char* id;
    const char* country;
    const char* code;
    double load;
    const char* level;
    // The region that shows an unavailable one (unless every region answers).
    bool showsUnavailable;
};

// The row order is the order of the list the application receives. Levels are written by hand
// beside the loads, not computed from them, so a changed load needs its level checked too.
constexpr Plan kPlans[] = {
    { "de-1", "Germany", "de", 142.5, "green", false },
    { "de-2", "Germany", "de", 388.0, "orange", false },
    { "nl-1", "Netherlands", "nl", 96.0, "green", false },
    { "us-1", "United States", "us", 251.0, "yellow", false },
    { "jp-1", "Japan", "jp", 61.0, "green", false },
    { "sg-1", "Singapore", "sg", 0, "", true },
};

DomainError cannotListen(const QString& reason)
{
    return DomainError(QStringLiteral("KelvraDemo"), 1,
        QStringLiteral("Cannot listen on [::1]: %1. The demo needs IPv6 on the loopback interface.").arg(reason));
}

// A port on [::1] that never answers a connection: a listener without room in its queue,
// filled by one connection of this process that is never taken, drops every later request
// without a reply (a refusal would be an answer). `sockets` keeps the two open.
quint16 silentPort(QList<int>& sockets)
{
    // The zeroed port asks the kernel for any free one. getsockname() below writes the chosen port
    // back into this same structure, which connect() and the returned value then use.
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof(address);
    const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        throw cannotListen(QString::fromLocal8Bit(std::strerror(errno)));
    }
    sockets.append(listener);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 0) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw cannotListen(QString::fromLocal8Bit(std::strerror(errno)));
    }
    const int filler = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (filler < 0) {
        throw cannotListen(QString::fromLocal8Bit(std::strerror(errno)));
    }
    sockets.append(filler);
    // The kernel completes this handshake without an accept(), so a blocking connect returns here.
    // With a backlog of 0, Linux queues one finished connection, and this is the one that takes
    // the place.
    if (::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        throw cannotListen(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return ntohs(address.sin6_port);
}

} // namespace

KelvraDemoRegions::KelvraDemoRegions(Reachability reachability, QObject* parent) : QObject(parent)
{
    for (const Plan& plan : kPlans) {
        // For sg-1, oneUnavailable gives reachable = false and unusable = true, oneSilent gives
        // false and false, and everyRegion gives true and false, with an ordinary listener.
        const bool shown = plan.showsUnavailable && reachability != Reachability::everyRegion;
        DemoRegion region { QString::fromLatin1(plan.id), QString::fromLatin1(plan.country), QString::fromLatin1(plan.code), plan.load,
            QString::fromLatin1(plan.level), 0, !shown, shown && reachability == Reachability::oneUnavailable };
        if (shown) {
            region.port = silentPort(m_silentSockets);
        } else {
            auto* listener = new QTcpServer(this);
            if (!listener->listen(QHostAddress::LocalHostIPv6, 0)) {
                throw cannotListen(listener->errorString());
            }
            connect(listener, &QTcpServer::newConnection, listener, [listener] {
                // One newConnection signal can stand for several waiting connections, so the queue
                // is emptied each time.
                while (QTcpSocket* socket = listener->nextPendingConnection()) {
                    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                    // Nothing is carried: a connection that stays open is dropped after a while.
                    QTimer::singleShot(std::chrono::seconds(10), socket, [socket] { socket->abort(); });
                }
            });
            region.port = listener->serverPort();
        }
        m_regions.append(region);
    }
}

// The QTcpServer listeners are children of this object and go with it; the plain descriptors have
// no such owner.
KelvraDemoRegions::~KelvraDemoRegions()
{
    for (const int socket : std::as_const(m_silentSockets)) {
        ::close(socket);
    }
}

QJsonArray KelvraDemoRegions::serverList(const QString& userID, const QString& publicKey, const QString& shortID) const
{
    QJsonArray list;
    for (const DemoRegion& region : m_regions) {
        // An unusable region's link names no Reality security, which the application refuses.
        const QString security = region.unusable ? QStringLiteral("none") : QStringLiteral("reality");
        // The last four values go in through one arg() call, which fills %3 to %6 in a single
        // pass, so a percent sign inside one of them is not taken for a placeholder.
        const QString link = QStringLiteral("vless://%1@[::1]:%2?type=tcp&security=%3&sni=www.example.com&fp=chrome&pbk=%4&sid=%5"
                                            "&flow=xtls-rprx-vision#%6")
                                 .arg(userID)
                                 .arg(region.port)
                                 .arg(security, publicKey, shortID, region.id);
        QJsonObject item { { "id", region.id }, { "country", region.countryName }, { "country_code", region.countryCode.toUpper() },
            { "vless_uri", link } };
        // A silent region passes this test and keeps its probe endpoint, which is what makes the
        // application's probe run into its limits.
        if (!region.unusable) {
            item.insert(QStringLiteral("probe_host"), QStringLiteral("::1"));
            item.insert(QStringLiteral("probe_port"), region.port);
            item.insert(QStringLiteral("probe_server_name"), QStringLiteral("www.example.com"));
        }
        if (region.reachable) {
            item.insert(QStringLiteral("server_load_mbps"), region.loadMbps);
            item.insert(QStringLiteral("server_load_level"), region.loadLevel);
        }
        list.append(item);
    }
    return list;
}

} // namespace kelvra::demo
