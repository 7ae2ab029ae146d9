#include "Library/tunnel/ExtensionLatencyProbe.h"

#include "Library/engine/ZovavuURLTest.h"
#include "Library/network/PhysicalInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QFile>

namespace kelvra::ExtensionLatencyProbe {
namespace {

// "203.0.113.5:443" or "[2001:db8::1]:443" → the address text.
QString hostOf(const QString& endpoint)
{
    if (endpoint.startsWith(QLatin1Char('['))) {
        return endpoint.mid(1, endpoint.indexOf(QLatin1Char(']')) - 1);
    }
    return endpoint.left(endpoint.lastIndexOf(QLatin1Char(':')));
}

// The interface that carries a local address, and its kind as the application names it.
QPair<QString, QString> interfaceOf(const QString& localAddress)
{
    ifaddrs* list = nullptr;
    if (localAddress.isEmpty() || ::getifaddrs(&list) != 0) {
        return { QStringLiteral("unknown"), QStringLiteral("unknown") };
    }
    QString name;
    for (ifaddrs* item = list; item && name.isEmpty(); item = item->ifa_next) {
        if (!item->ifa_addr || (item->ifa_addr->sa_family != AF_INET && item->ifa_addr->sa_family != AF_INET6)) {
            continue;
        }
        char buffer[INET6_ADDRSTRLEN] = {};
        const void* raw = item->ifa_addr->sa_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(item->ifa_addr)->sin6_addr);
        ::inet_ntop(item->ifa_addr->sa_family, raw, buffer, sizeof(buffer));
        if (localAddress == QLatin1String(buffer)) {
            name = QString::fromLocal8Bit(item->ifa_name);
        }
    }
    ::freeifaddrs(list);
    if (name.isEmpty()) {
        return { QStringLiteral("unknown"), QStringLiteral("unknown") };
    }
    return { PhysicalInterfaces::typeName(PhysicalInterfaces::classify(name)), name };
}

bool isTunnelInterface(const QString& name)
{
    QFile flags(QStringLiteral("/sys/class/net/%1/tun_flags").arg(name));
    return flags.exists() || name.startsWith(QLatin1String("tun")) || name.startsWith(QLatin1String("wg"))
        || name.startsWith(QLatin1String("ppp"));
}

} // namespace

void measure(const KelvraLatencyProbeRequest& request, std::function<void(const KelvraLatencyProbeResponse&)> done)
{
    KelvraLatencyProbeResponse invalid;
    invalid.batchID = request.batchID;
    invalid.probeID = request.probeID;
    invalid.measurementGeneration = request.measurementGeneration;
    if (request.host.isEmpty() || request.port < 1 || request.port > 65535) {
        invalid.startNs = quint64(ZovavuUptimeNanoseconds());
        invalid.endNs = invalid.startNs;
        invalid.pathInterfaceType = QStringLiteral("unknown");
        invalid.pathInterfaceName = QStringLiteral("unknown");
        invalid.reason = QStringLiteral("invalid_endpoint");
        done(invalid);
        return;
    }
    ZovavuHandshakeRequest handshake;
    handshake.host = request.host;
    handshake.port = quint16(request.port);
    handshake.timeout = std::chrono::milliseconds(std::clamp<qint64>(request.timeoutMs, 1, 2000));
    ZovavuTCPHandshake(handshake, [request, invalid, done = std::move(done)](const ZovavuHandshakeResult& result) {
        KelvraLatencyProbeResponse response = invalid;
        response.startNs = quint64(result.startNs);
        if (result.connectionStartNs > 0) {
            response.connectionStartNs = quint64(result.connectionStartNs);
        }
        response.endNs = quint64(result.endNs);
        for (const auto& [state, time] : result.stateEvents) {
            response.stateEvents.append({ state, quint64(time) });
        }
        response.resolvedAddresses = result.resolvedAddresses;
        if (!result.remoteEndpoint.isEmpty()) {
            response.actualRemote = result.remoteEndpoint;
        }
        if (!result.localEndpoint.isEmpty()) {
            response.localEndpoint = result.localEndpoint;
        }
        const auto [type, name] = interfaceOf(result.localEndpoint.isEmpty() ? QString() : hostOf(result.localEndpoint));
        response.pathInterfaceType = type;
        response.pathInterfaceName = name;
        response.pathUsesVPN = type != QLatin1String("unknown") && isTunnelInterface(name);
        response.succeeded = result.delayMs.has_value();
        response.latencyMs = result.delayMs;
        response.reason = result.reason;
        done(response);
    });
}

} // namespace kelvra::ExtensionLatencyProbe
