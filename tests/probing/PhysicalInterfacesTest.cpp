// Classification of network interfaces from the kernel's description, default routes, the
// choice of the interface a measurement is bound to, and the lookup inside a namespace.

#include "Library/network/PhysicalInterfaces.h"
#include "tests/probing/ProbingTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// A stand-in for /sys/class/net with one interface per call.
class FakeSysfs {
public:
    // The entries are created as empty directories, because what matters here is that a name such
    // as device or wireless exists. The type defaults to the one eth0 uses, so an interface added
    // without a type has to be told apart by something else.
    void add(const QString& name, const QStringList& entries, const QByteArray& uevent = {}, const QByteArray& type = "1")
    {
        const QString directory = m_root.filePath(name);
        QDir().mkpath(directory);
        // The extra text goes after the INTERFACE line as it is, so a caller that passes a DEVTYPE
        // must end it with its own line feed.
        write(directory + QStringLiteral("/uevent"), "INTERFACE=" + name.toLatin1() + "\n" + uevent);
        write(directory + QStringLiteral("/type"), type + "\n");
        for (const QString& entry : entries) {
            QDir().mkpath(directory + QLatin1Char('/') + entry);
        }
    }
    QString root() const { return m_root.path(); }

private:
    static void write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(content);
        }
    }
    // The folder and everything below it go away with the object, so a test must keep its
    // FakeSysfs alive while it classifies.
    QTemporaryDir m_root;
};

// Type and name are the caller's, and the three conditions are all met. A test then clears one
// flag to show that this flag alone rules the interface out.
NetworkInterfaceState usable(const QString& name, PhysicalInterfaceType type) { return { name, type, true, true, true }; }

} // namespace

TEST(PhysicalInterfaces, ClassifiesByTheDeviceBehindTheInterface)
{
    FakeSysfs sysfs;
    sysfs.add(QStringLiteral("eth0"), { QStringLiteral("device") });
    sysfs.add(QStringLiteral("wlan0"), { QStringLiteral("device"), QStringLiteral("wireless") });
    // wlan0 and wlp2s0 mark wireless in different ways: the first by a wireless entry with no
    // DEVTYPE, the second by phy80211 and a DEVTYPE of wlan. Both must come out as wifi.
    sysfs.add(QStringLiteral("wlp2s0"), { QStringLiteral("device"), QStringLiteral("phy80211") }, "DEVTYPE=wlan\n");
    sysfs.add(QStringLiteral("wwan0"), { QStringLiteral("device") }, "DEVTYPE=wwan\n", "519");
    sysfs.add(QStringLiteral("tun0"), { QStringLiteral("tun_flags") }, {}, "65534");
    // tap0 has the same type value as eth0, so the type alone cannot make an interface wired. It
    // lacks the device entry and has tun_flags.
    sysfs.add(QStringLiteral("tap0"), { QStringLiteral("tun_flags") });
    sysfs.add(QStringLiteral("wg0"), {}, "DEVTYPE=wireguard\n", "65534");
    sysfs.add(QStringLiteral("ppp0"), {}, "DEVTYPE=ppp\n", "512");
    sysfs.add(QStringLiteral("br0"), { QStringLiteral("bridge") }, "DEVTYPE=bridge\n");
    // With the default type and no entries at all, veth1 differs from eth0 just by the missing
    // device entry.
    sysfs.add(QStringLiteral("veth1"), {});
    // vlan5 has a device entry and the type of eth0, so the DEVTYPE line is what keeps it from
    // counting as wired.
    sysfs.add(QStringLiteral("vlan5"), { QStringLiteral("device") }, "DEVTYPE=vlan\n");
    // Here the device entry is present and no DEVTYPE speaks against it; the type value is the
    // sole difference from eth0.
    sysfs.add(QStringLiteral("ib0"), { QStringLiteral("device") }, {}, "32");

    // The last two rows were never added: a name without a directory and a name that contains a
    // path. Both must give other instead of an error.
    const QList<QPair<QString, PhysicalInterfaceType>> expected {
        { QStringLiteral("eth0"), PhysicalInterfaceType::wiredEthernet },
        { QStringLiteral("wlan0"), PhysicalInterfaceType::wifi },
        { QStringLiteral("wlp2s0"), PhysicalInterfaceType::wifi },
        { QStringLiteral("wwan0"), PhysicalInterfaceType::cellular },
        { QStringLiteral("tun0"), PhysicalInterfaceType::other },
        { QStringLiteral("tap0"), PhysicalInterfaceType::other },
        { QStringLiteral("wg0"), PhysicalInterfaceType::other },
        { QStringLiteral("ppp0"), PhysicalInterfaceType::other },
        { QStringLiteral("br0"), PhysicalInterfaceType::other },
        { QStringLiteral("veth1"), PhysicalInterfaceType::other },
        { QStringLiteral("vlan5"), PhysicalInterfaceType::other },
        { QStringLiteral("ib0"), PhysicalInterfaceType::other },
        { QStringLiteral("missing0"), PhysicalInterfaceType::other },
        { QStringLiteral("../eth0"), PhysicalInterfaceType::other },
    };
    for (const auto& [name, type] : expected) {
        EXPECT_EQ(PhysicalInterfaces::classify(name, sysfs.root()), type) << name.toStdString();
    }
}

TEST(PhysicalInterfaces, DefaultRoutesFromTheKernelsTables)
{
    // A default route has a destination and a mask of zero and its up flag set. The first eth0 row
    // qualifies, the second eth0 row and wlan0 are subnet routes, and down0 has zero destination
    // and mask but flags of 0000.
    const QByteArray ipv4 = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                            "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                            "eth0\t0000000A\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                            "wlan0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                            "down0\t00000000\t00000000\t0000\t0\t0\t0\t00000000\t0\t0\t0\n";
    // An IPv6 default route has an all-zero destination with prefix length 00. lo and reject0 have
    // that too but carry the flags of a reject route. As reject0 is an ordinary name, the flags
    // must exclude it, not a rule about lo. The wlan0 row is a link-local prefix of length 40 in
    // hexadecimal, which is 64.
    const QByteArray ipv6 = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fe800000000000000000000000000001 00000400 00000001 00000000 00450003     wwan0\n"
                            "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n"
                            "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 ffffffff 00000001 00000000 00200200    reject0\n"
                            "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 00000100 00000001 00000000 00000001   wlan0\n";
    // The result joins both tables, so an interface with a default route in just one address
    // family still counts.
    EXPECT_EQ(PhysicalInterfaces::defaultRouteInterfaces(ipv4, ipv6), (QSet<QString> { QStringLiteral("eth0"), QStringLiteral("wwan0") }));
}

TEST(PhysicalInterfaces, ChoiceIsWiredThenWifiThenCellular)
{
    using T = PhysicalInterfaceType;
    const auto wifi = usable(QStringLiteral("wlan0"), T::wifi);
    const auto wired = usable(QStringLiteral("eth0"), T::wiredEthernet);
    const auto cellular = usable(QStringLiteral("wwan0"), T::cellular);
    // The wired interface stands last in the list and still wins, so the type decides and not the
    // position.
    EXPECT_EQ(PhysicalInterfaces::choose({ wifi, cellular, wired }), QStringLiteral("eth0"));
    EXPECT_EQ(PhysicalInterfaces::choose({ cellular, wifi }), QStringLiteral("wlan0"));
    EXPECT_EQ(PhysicalInterfaces::choose({ cellular }), QStringLiteral("wwan0"));

    // Tunnels, loopback, links that are down, without carrier or without a default route,
    // and names outside the rule never count.
    NetworkInterfaceState down = wired;
    // Each of the three wired candidates fails exactly one condition, so ignoring any single flag
    // would make choose return a name here.
    down.up = false;
    NetworkInterfaceState noCarrier = usable(QStringLiteral("eth1"), T::wiredEthernet);
    noCarrier.carrier = false;
    NetworkInterfaceState unrouted = usable(QStringLiteral("eth2"), T::wiredEthernet);
    unrouted.defaultRoute = false;
    EXPECT_EQ(PhysicalInterfaces::choose({ usable(QStringLiteral("tun0"), T::other), usable(QStringLiteral("lo"), T::other),
                  down, noCarrier, unrouted }),
        std::nullopt);
    // en0.1 comes first and equals en5 in type and flags, so its name is the only thing that can
    // make it lose.
    EXPECT_EQ(PhysicalInterfaces::choose({ usable(QStringLiteral("en0.1"), T::wiredEthernet), usable(QStringLiteral("en5"), T::wiredEthernet) }),
        QStringLiteral("en5"));
    // lo is given the wired type on purpose. It would outrank wlan0 by type, so it must be refused
    // by name.
    EXPECT_EQ(PhysicalInterfaces::choose({ usable(QStringLiteral("lo"), T::wiredEthernet), wifi }), QStringLiteral("wlan0"));
}

TEST(PhysicalInterfaces, LookupInsideATestNamespace)
{
    // The helper returns an empty text once the namespace is entered and otherwise the reason,
    // which becomes the skip message.
    if (const QString why = test::enterTestNetwork(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    // This classifier takes the place of the sysfs lookup, so the virtual kp links count as wired
    // and choose has candidates to work on.
    const QList<NetworkInterfaceState> interfaces = PhysicalInterfaces::list([](const QString& name) {
        return name.startsWith(QLatin1String("kp")) ? PhysicalInterfaceType::wiredEthernet : PhysicalInterfaceType::other;
    });
    QStringList names;
    for (const NetworkInterfaceState& state : interfaces) {
        names.append(state.name);
    }
    // Counting instead of asking for presence also catches a list that names the same interface
    // twice.
    EXPECT_EQ(names.count(QStringLiteral("kpa")), 1);
    EXPECT_TRUE(names.contains(QStringLiteral("kpb")));
    // Both ends are up with carrier; only kpa carries the default route.
    EXPECT_EQ(PhysicalInterfaces::choose(interfaces), QStringLiteral("kpa"));
    // What sysfs tells of the outer namespace does not make the test links physical.
    EXPECT_EQ(PhysicalInterfaces::choose(PhysicalInterfaces::list()), std::nullopt);
}
