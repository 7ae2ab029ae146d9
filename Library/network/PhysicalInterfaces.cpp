/*
 * Describes the network links by joining four kernel sources: getifaddrs() for names and flags,
 * the /proc route tables for default routes, sysfs for the hardware kind, and ioctls for the
 * driver and link type. list() puts them together into one state per interface, and choose() picks
 * from such a list without asking the kernel again. Nothing is cached between calls, so a caller
 * sees changes by calling list() anew. The sources are read one after another, so a link that
 * changes meanwhile can show a mix of old and new.
 */
#include "Library/network/PhysicalInterfaces.h"

#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace kelvra::PhysicalInterfaces {
namespace {

constexpr int kArpHardwareEthernet = 1; // ARPHRD_ETHER
constexpr unsigned kRouteUp = 0x0001;     // RTF_UP
constexpr unsigned kRouteReject = 0x0200; // RTF_REJECT

// An unreadable file gives the same empty bytes as an empty one, which the parsers here take as no
// device type, no routes or no hardware type. At most 64 KiB are read.
QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
}

// A line "DEVTYPE=wlan" gives "wlan", the 8 skipped characters being the key and its equals sign.
// Ordinary wired Ethernet has no such line and gives an empty result.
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

// The flags are hexadecimal: "0003" has the up bit and passes, "0201" also has the reject bit and
// fails, and text that is no number fails too.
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
    // Starts at 1 because the first line holds the column titles.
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
    // Unlike the IPv4 table this one has no title line, so the first line counts. The empty piece
    // after the last newline fails the field count.
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 10 && fields[0] == QByteArray(32, '0') && fields[1] == "00" && isDefaultRouteFlags(fields[8])) {
            names.insert(QString::fromLatin1(fields[9]));
        }
    }
}

// What the kernel says of a link in the calling thread's namespace: the driver behind it
// (ethtool) and its link type (ARPHRD_*), each empty or 0 when it does not say.
struct LinkFacts {
    QByteArray driver;
    unsigned short linkType = 0;
};

LinkFacts linkFacts(const QString& name)
{
    const QByteArray raw = name.toLocal8Bit();
    // IFNAMSIZ includes the terminating zero, so 15 bytes is the longest name that fits. The
    // zeroed request supplies that terminator after the memcpy below.
    if (raw.isEmpty() || raw.size() >= IFNAMSIZ) {
        return {};
    }
    // No traffic goes through this socket; it is the handle the interface ioctls need, and it ties
    // them to the calling thread's network namespace.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return {};
    }
    LinkFacts facts;
    ifreq request {};
    std::memcpy(request.ifr_name, raw.constData(), size_t(raw.size()));
    // ifr_hwaddr and ifr_data share a union within the request, so the link type must be copied
    // out before ifr_data is set for the second ioctl. The name lies outside that union and serves
    // both.
    if (::ioctl(fd, SIOCGIFHWADDR, &request) == 0) {
        facts.linkType = request.ifr_hwaddr.sa_family;
    }
    ethtool_drvinfo info {};
    info.cmd = ETHTOOL_GDRVINFO;
    request.ifr_data = reinterpret_cast<char*>(&info);
    if (::ioctl(fd, SIOCETHTOOL, &request) == 0) {
        // The length is bounded by the field's size, so a driver name that fills it without a
        // terminator is not read beyond it.
        facts.driver = QByteArray(info.driver, int(::strnlen(info.driver, sizeof(info.driver))));
    }
    ::close(fd);
    return facts;
}

// Takes AF_INET or AF_INET6 addresses; anything that is not AF_INET is read as sockaddr_in6, so
// the caller has to filter the family first.
QString addressText(const sockaddr* address)
{
    char buffer[INET6_ADDRSTRLEN] = {};
    const void* raw = address->sa_family == AF_INET
        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return ::inet_ntop(address->sa_family, raw, buffer, sizeof(buffer)) ? QString::fromLatin1(buffer) : QString();
}

} // namespace

// When the kernel answers neither query, both facts stay empty and the link counts as no tunnel.
bool isTunnel(const QString& name)
{
    // ppp links answer no ethtool request; their link type says what they are.
    const LinkFacts facts = linkFacts(name);
    return facts.driver == "tun" || facts.driver == "wireguard" || facts.linkType == ARPHRD_PPP;
}

// Compares texts, so the address must be spelled as inet_ntop() writes it, without a scope suffix:
// "fe80::1" can match, "fe80:0:0:0:0:0:0:1" cannot.
std::optional<QString> interfaceHolding(const QString& address)
{
    if (address.isEmpty()) {
        return std::nullopt;
    }
    ifaddrs* entries = nullptr;
    if (::getifaddrs(&entries) != 0) {
        return std::nullopt;
    }
    std::optional<QString> holder;
    for (const ifaddrs* entry = entries; entry && !holder; entry = entry->ifa_next) {
        // getifaddrs() may report an entry without an address, so the pointer is tested before its
        // family is read.
        if (entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)
            && addressText(entry->ifa_addr) == address) {
            holder = QString::fromLocal8Bit(entry->ifa_name);
        }
    }
    ::freeifaddrs(entries);
    return holder;
}

bool loopbackDemo() { return qEnvironmentVariable("KELVRA_DEMO_LOOPBACK_PROBE") == QLatin1String("1"); }

// The character ranges are spelled out so that letters and digits beyond ASCII fail. "wlp3s0"
// passes; "eth0.100" and "br-lan" do not, which also keeps them out of choose().
bool isValidName(const QString& name)
{
    if (name.isEmpty() || name.size() > 15 || (name == loopbackName && !loopbackDemo())) {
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
    // The name becomes part of a path, and a slash or ".." would lead it away from the interface's
    // own directory.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")) {
        return PhysicalInterfaceType::other;
    }
    const QString directory = sysfsRoot + QLatin1Char('/') + name;
    if (!QFileInfo(directory).isDir()) {
        return PhysicalInterfaceType::other;
    }
    const QByteArray devtype = deviceType(directory);
    // Has to come before the next test, which would turn "wwan" into `other` like the remaining
    // non-empty device types.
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
    // Asked before the hardware type, because Wi-Fi links commonly report the Ethernet type as
    // well and would pass for wired ones.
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
    // Without a default label, compilers can warn when a new enumerator is left out here.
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

// A route in either table is enough, so a link with IPv6 connectivity alone still counts.
QSet<QString> defaultRouteInterfaces(const QByteArray& ipv4Table, const QByteArray& ipv6Table)
{
    QSet<QString> names;
    collectIpv4(ipv4Table, names);
    collectIpv6(ipv6Table, names);
    names.remove(QStringLiteral("lo"));
    return names;
}

// A failing getifaddrs() gives an empty list, from which choose() picks nothing.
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
        // getifaddrs() returns an entry per address, so a link with an IPv4 and an IPv6 address
        // appears repeatedly; the first entry supplies the state and the later ones are skipped.
        if (name.isEmpty() || seen.contains(name)) {
            continue;
        }
        seen.insert(name);
        NetworkInterfaceState state;
        state.name = name;
        state.type = classifier ? classifier(name) : classify(name);
        state.up = entry->ifa_flags & IFF_UP;
        // IFF_UP is the administrative setting, while IFF_RUNNING follows the link's operational
        // state: an enabled port with its cable unplugged is up without carrier.
        state.carrier = entry->ifa_flags & IFF_RUNNING;
        state.defaultRoute = routed.contains(name);
        state.tunnel = isTunnel(name);
        result.append(state);
    }
    ::freeifaddrs(entries);
    return result;
}

// The kind is the outer loop, so it outranks the position in the list: with a usable wlan0 ahead
// of a usable eth0 the answer is eth0, and wlan0 if eth0 loses its carrier. `other` is not among
// the kinds tried, so a VPN's tun0 holding the default route is passed over.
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
