#include "Library/network/PhysicalInterfaces.h"

#include <QFile>
#include <QFileInfo>

#include <ifaddrs.h>
#include <net/if.h>

namespace kelvra::PhysicalInterfaces {
namespace {

constexpr int kArpHardwareEthernet = 1; // ARPHRD_ETHER
constexpr unsigned kRouteUp = 0x0001;     // RTF_UP
constexpr unsigned kRouteReject = 0x0200; // RTF_REJECT

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
}

QByteArray deviceType(const QString& directory)
{
    const QList<QByteArray> lines = readSmallFile(directory + QStringLiteral("/uevent")).split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("DEVTYPE=")) {
            return line.mid(8).trimmed();
        }
    }
    return {};
}

bool isDefaultRouteFlags(const QByteArray& flags)
{
    bool ok = false;
    const unsigned value = flags.toUInt(&ok, 16);
    return ok && (value & kRouteUp) && !(value & kRouteReject);
}

// Fields of /proc/net/route: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
void collectIpv4(const QByteArray& table, QSet<QString>& names)
{
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() >= 8 && fields[1] == "00000000" && fields[7] == "00000000" && isDefaultRouteFlags(fields[3])) {
            names.insert(QString::fromLatin1(fields[0]));
        }
    }
}

// Fields of /proc/net/ipv6_route: destination, prefix length, source, source prefix
// length, next hop, metric, reference count, use, flags, interface.
void collectIpv6(const QByteArray& table, QSet<QString>& names)
{
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 10 && fields[0] == QByteArray(32, '0') && fields[1] == "00" && isDefaultRouteFlags(fields[8])) {
            names.insert(QString::fromLatin1(fields[9]));
        }
    }
}

} // namespace

bool isValidName(const QString& name)
{
    if (name.isEmpty() || name.size() > 15 || name == QLatin1String("lo")) {
        return false;
    }
    for (const QChar c : name) {
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!letter && !digit) {
            return false;
        }
    }
    return true;
}

PhysicalInterfaceType classify(const QString& name, const QString& sysfsRoot)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")) {
        return PhysicalInterfaceType::other;
    }
    const QString directory = sysfsRoot + QLatin1Char('/') + name;
    if (!QFileInfo(directory).isDir()) {
        return PhysicalInterfaceType::other;
    }
    const QByteArray devtype = deviceType(directory);
    if (devtype == "wwan") {
        return PhysicalInterfaceType::cellular;
    }
    // tun and tap devices, and every kind the kernel names (bridge, vlan, wireguard, ppp,
    // bond ...) except wireless LAN, are links made in software.
    if (QFileInfo::exists(directory + QStringLiteral("/tun_flags")) || QFileInfo::exists(directory + QStringLiteral("/bridge"))
        || (!devtype.isEmpty() && devtype != "wlan")) {
        return PhysicalInterfaceType::other;
    }
    // veth, dummy and the other virtual links have no hardware device behind them.
    if (!QFileInfo::exists(directory + QStringLiteral("/device"))) {
        return PhysicalInterfaceType::other;
    }
    if (devtype == "wlan" || QFileInfo::exists(directory + QStringLiteral("/wireless"))
        || QFileInfo::exists(directory + QStringLiteral("/phy80211"))) {
        return PhysicalInterfaceType::wifi;
    }
    bool ok = false;
    const int hardwareType = readSmallFile(directory + QStringLiteral("/type")).trimmed().toInt(&ok);
    return ok && hardwareType == kArpHardwareEthernet ? PhysicalInterfaceType::wiredEthernet : PhysicalInterfaceType::other;
}

QString typeName(PhysicalInterfaceType type)
{
    switch (type) {
    case PhysicalInterfaceType::wiredEthernet:
        return QStringLiteral("wiredEthernet");
    case PhysicalInterfaceType::wifi:
        return QStringLiteral("wifi");
    case PhysicalInterfaceType::cellular:
        return QStringLiteral("cellular");
    case PhysicalInterfaceType::other:
        break;
    }
    return QStringLiteral("other");
}

QSet<QString> defaultRouteInterfaces(const QByteArray& ipv4Table, const QByteArray& ipv6Table)
{
    QSet<QString> names;
    collectIpv4(ipv4Table, names);
    collectIpv6(ipv6Table, names);
    names.remove(QStringLiteral("lo"));
    return names;
}

QList<NetworkInterfaceState> list(const Classifier& classifier)
{
    // thread-self: the namespace of the calling thread, which getifaddrs also reads.
    const QSet<QString> routed = defaultRouteInterfaces(readSmallFile(QStringLiteral("/proc/thread-self/net/route")),
        readSmallFile(QStringLiteral("/proc/thread-self/net/ipv6_route")));
    ifaddrs* entries = nullptr;
    if (::getifaddrs(&entries) != 0) {
        return {};
    }
    QList<NetworkInterfaceState> result;
    QSet<QString> seen;
    for (const ifaddrs* entry = entries; entry; entry = entry->ifa_next) {
        const QString name = QString::fromLocal8Bit(entry->ifa_name);
        if (name.isEmpty() || seen.contains(name)) {
            continue;
        }
        seen.insert(name);
        NetworkInterfaceState state;
        state.name = name;
        state.type = classifier ? classifier(name) : classify(name);
        state.up = entry->ifa_flags & IFF_UP;
        state.carrier = entry->ifa_flags & IFF_RUNNING;
        state.defaultRoute = routed.contains(name);
        result.append(state);
    }
    ::freeifaddrs(entries);
    return result;
}

std::optional<QString> choose(const QList<NetworkInterfaceState>& interfaces)
{
    for (const PhysicalInterfaceType type :
        { PhysicalInterfaceType::wiredEthernet, PhysicalInterfaceType::wifi, PhysicalInterfaceType::cellular }) {
        for (const NetworkInterfaceState& state : interfaces) {
            if (state.type == type && state.isUsable() && isValidName(state.name)) {
                return state.name;
            }
        }
    }
    return std::nullopt;
}

} // namespace kelvra::PhysicalInterfaces
