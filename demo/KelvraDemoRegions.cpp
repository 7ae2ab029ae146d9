#include "demo/KelvraDemoRegions.h"

#include "Library/core/DomainError.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace kelvra::demo {
namespace {

struct Plan {
    const char* id;
    const char* country;
    const char* code;
    double load;
    const char* level;
    bool reachable;
};

constexpr Plan kPlans[] = {
    { "de-1", "Germany", "de", 142.5, "green", true },
    { "de-2", "Germany", "de", 388.0, "orange", true },
    { "nl-1", "Netherlands", "nl", 96.0, "green", true },
    { "us-1", "United States", "us", 251.0, "yellow", true },
    { "jp-1", "Japan", "jp", 61.0, "green", true },
    { "sg-1", "Singapore", "sg", 0, "", false },
};

DomainError cannotListen(const QString& reason)
{
    return DomainError(QStringLiteral("KelvraDemo"), 1,
        QStringLiteral("Cannot listen on [::1]: %1. The demo needs IPv6 on the loopback interface.").arg(reason));
}

// A port nothing listens on: taken, then let go again.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHostIPv6, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

KelvraDemoRegions::KelvraDemoRegions(Reachability reachability, QObject* parent) : QObject(parent)
{
    for (const Plan& plan : kPlans) {
        const bool reachable = plan.reachable || reachability == Reachability::everyRegion;
        DemoRegion region { QString::fromLatin1(plan.id), QString::fromLatin1(plan.country), QString::fromLatin1(plan.code), plan.load,
            QString::fromLatin1(plan.level), 0, reachable };
        if (reachable) {
            auto* listener = new QTcpServer(this);
            if (!listener->listen(QHostAddress::LocalHostIPv6, 0)) {
                throw cannotListen(listener->errorString());
            }
            connect(listener, &QTcpServer::newConnection, listener, [listener] {
                while (QTcpSocket* socket = listener->nextPendingConnection()) {
                    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                    // Nothing is carried: a connection that stays open is dropped after a while.
                    QTimer::singleShot(std::chrono::seconds(10), socket, [socket] { socket->abort(); });
                }
            });
            region.port = listener->serverPort();
        } else {
            region.port = closedPort();
        }
        m_regions.append(region);
    }
}

QJsonArray KelvraDemoRegions::serverList(const QString& userID, const QString& publicKey, const QString& shortID) const
{
    QJsonArray list;
    for (const DemoRegion& region : m_regions) {
        const QString link = QStringLiteral("vless://%1@[::1]:%2?type=tcp&security=reality&sni=www.example.com&fp=chrome&pbk=%3&sid=%4"
                                            "&flow=xtls-rprx-vision#%5")
                                 .arg(userID)
                                 .arg(region.port)
                                 .arg(publicKey, shortID, region.id);
        QJsonObject item { { "id", region.id }, { "country", region.countryName }, { "country_code", region.countryCode.toUpper() },
            { "vless_uri", link }, { "probe_host", QStringLiteral("::1") }, { "probe_port", region.port },
            { "probe_server_name", QStringLiteral("www.example.com") } };
        if (region.reachable) {
            item.insert(QStringLiteral("server_load_mbps"), region.loadMbps);
            item.insert(QStringLiteral("server_load_level"), region.loadLevel);
        }
        list.append(item);
    }
    return list;
}

} // namespace kelvra::demo
