#pragma once
// The machine's network interfaces as latency probing sees them: which of them are real
// (physical) links, and which one a measurement that must bypass any VPN should be bound to.
//
// Kinds come from the kernel's description of the device (the sysfs net class): Wi-Fi,
// cellular and wired Ethernet are physical only when a hardware device stands behind the
// interface; tun, tap, WireGuard, ppp, bridges, veth and every other virtual link are
// "other". An interface is usable when it is up, has carrier and carries a default route.
// Among the "other" links, tunnels (tun, tap, WireGuard, ppp: what a VPN runs over) are told
// apart from bridges, veth pairs and the like, from what the kernel says of the link in the
// calling thread's namespace.
//
// The lister and the classifier are separate so that tests can declare an interface of
// their own network namespace physical (sysfs shows the namespace the files were mounted in).

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

enum class PhysicalInterfaceType {
    wiredEthernet,
    wifi,
    cellular,
    other,
};

struct NetworkInterfaceState {
    QString name;
    PhysicalInterfaceType type = PhysicalInterfaceType::other;
    bool up = false;
    bool carrier = false;
    bool defaultRoute = false;
    bool tunnel = false;

    bool isUsable() const { return up && carrier && defaultRoute; }

    bool operator==(const NetworkInterfaceState&) const = default;
};

namespace PhysicalInterfaces {

using Classifier = std::function<PhysicalInterfaceType(const QString& name)>;

// The one rule for interface names, shared by the probe parent and the probe child:
// 1 to 15 ASCII letters and digits, and not the loopback "lo" (except in the loopback demo).
bool isValidName(const QString& name);

// The loopback demo (KELVRA_DEMO_LOOPBACK_PROBE=1, unset by default): the demo service's
// servers listen on this computer's loopback, so measurements go over "lo" and the figures
// are real handshake times with those listeners. Never set outside scripts/run and tests.
bool loopbackDemo();
inline const QString loopbackName = QStringLiteral("lo");

// The kind of an interface, read from `<sysfsRoot>/<name>/` ("/sys/class/net" by default).
PhysicalInterfaceType classify(const QString& name, const QString& sysfsRoot = QStringLiteral("/sys/class/net"));

// The kind as probe reports name it: "wiredEthernet", "wifi", "cellular" or "other".
QString typeName(PhysicalInterfaceType type);

// Whether the interface is a tunnel: its driver is tun (tun and tap) or WireGuard, or its
// link is point-to-point protocol. Asks the kernel of the calling thread's namespace.
bool isTunnel(const QString& name);

// The interface that holds a local address (an IPv4 or IPv6 address text), if any.
std::optional<QString> interfaceHolding(const QString& address);

// The names that carry an IPv4 or IPv6 default route, from the texts of /proc/net/route and
// /proc/net/ipv6_route. Reject ("unreachable") routes and the loopback do not count.
QSet<QString> defaultRouteInterfaces(const QByteArray& ipv4Table, const QByteArray& ipv6Table);

// Every interface of the calling thread's network namespace, once each, in the system's
// order; `classifier` defaults to classify() over the real sysfs.
QList<NetworkInterfaceState> list(const Classifier& classifier = {});

// The interface a measurement should use: the first usable one with a valid name among
// the wired Ethernet interfaces, else among Wi-Fi, else among cellular ones; none when
// nothing qualifies.
std::optional<QString> choose(const QList<NetworkInterfaceState>& interfaces);

} // namespace PhysicalInterfaces
} // namespace kelvra
