// The network facts NetworkManagerMonitor publishes, read from a NetworkManager stand-in on a
// private bus whose primary connection the test changes, and a bus where none answers; and
// what it makes of a service that answers in other D-Bus types or with huge values: each
// such value given up or cut to its bound, the others read, and the thread free again soon;
// and a service that does not answer in time, read again.

#include "Library/network/NetworkManagerBus.h"
#include "Library/network/NetworkManagerMonitor.h"
#include "Library/network/NetworkManagerProperties.h"
#include "standins/NetworkManagerStandIn.h"
#include "tests/support/TestSupport.h"

#include <QDBusObjectPath>
#include <QDBusMetaType>
#include <QHostAddress>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Lists left out are empty, so a step without them also expects the domains and servers of the
// step before to be gone.
NetworkFacts wifi(const QString& ssid, QStringList domains = {}, QStringList servers = {})
{
    return { NetworkInterfaceKind::wifi, ssid, std::move(domains), std::move(servers) };
}

NetworkFacts ethernet(QStringList domains = {}, QStringList servers = {})
{
    return { NetworkInterfaceKind::ethernet, QString(), std::move(domains), std::move(servers) };
}

using Object = NetworkManagerStandIn::Object;

// A monitor on a stand-in whose primary connection is `reset()` to begin with.
class OddNetworkManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(networkManager.isRunning()) << networkManager.failure().toStdString();
        qputenv("KELVRA_NETWORKMANAGER_BUS", networkManager.busAddress().toUtf8());
        monitorOwner = std::make_unique<NetworkManagerMonitor>(NetworkManagerBus::connection());
        monitorOwner->start();
        reset();
    }

    // A state every case's facts differ from, so that reaching them shows the read is done.
    void reset()
    {
        networkManager.setPrimary(ethernet({ QStringLiteral("reset.example") }));
        // Some cases expect equal facts: both cases of odd IPv4 server data end with the IPv6
        // server alone. Without this state in between, the second would pass on what the first
        // left behind.
        ASSERT_TRUE(waitUntil([&] { return monitor().facts() == ethernet({ QStringLiteral("reset.example") }); }));
    }

    // For failure messages only. It gives the full counts but at most 40 characters of the SSID
    // and three entries of each list, since a case may hold 200,000 domains.
    static QString shown(const std::optional<NetworkFacts>& facts)
    {
        if (!facts) {
            return QStringLiteral("none");
        }
        return QStringLiteral("%1 \"%2\" domains %3 (%4) servers %5 (%6)")
            .arg(NetworkFacts::kindName(facts->kind), facts->ssid.left(40))
            .arg(facts->searchDomains.size())
            .arg(facts->searchDomains.mid(0, 3).join(QLatin1Char(',')))
            .arg(facts->dnsServers.size())
            .arg(facts->dnsServers.mid(0, 3).join(QLatin1Char(',')));
    }

    // Declared before the monitor and therefore destroyed after it: the bus outlives its reader.
    NetworkManagerStandIn networkManager;
    std::unique_ptr<NetworkManagerMonitor> monitorOwner;
    // Valid only once SetUp() has created the monitor.
    NetworkManagerMonitor& monitor() { return *monitorOwner; }
};

const QStringList kDomains { QStringLiteral("corp.example"), QStringLiteral("example.net") };
const QString kIPv4Server = QStringLiteral("10.0.0.53");
const QString kIPv6Server = QStringLiteral("2001:db8::53");

// The facts each odd case starts from. The IPv4 server comes before the IPv6 one, and the expected
// lists keep that order.
NetworkFacts office() { return wifi(QStringLiteral("Office"), kDomains, { kIPv4Server, kIPv6Server }); }

// The raw form in which an IPv6 name server travels over D-Bus: 16 bytes, highest first.
// 2001:db8::53 becomes 20 01 0d b8, eleven zero bytes and 53.
QByteArray ipv6Bytes(const QString& text)
{
    const Q_IPV6ADDR address = QHostAddress(text).toIPv6Address();
    return QByteArray(reinterpret_cast<const char*>(address.c), 16);
}

} // namespace

TEST_F(OddNetworkManager, ValuesOfAnotherTypeOrOfHugeSizeAreGivenUpOrCutAndTheRestIsRead)
{
    // QtDBus can send a list of its own element types only once it is registered; the overrides
    // below carry both of these.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    qDBusRegisterMetaType<QList<QByteArray>>();
    // Applies `change` to a fresh copy of the office facts, so each case names just what its odd
    // value costs.
    const auto with = [](auto change) {
        NetworkFacts facts = office();
        change(facts);
        return facts;
    };
    QStringList manyDomains;
    for (int i = 0; i < 200000; ++i) {
        manyDomains.append(QStringLiteral("d%1.example").arg(i));
    }
    QList<QByteArray> manyIPv6Servers;
    QStringList firstIPv6Servers;
    // The last two groups of the address hold i in hexadecimal, split at 65,536, which keeps all
    // of them distinct: 65,537 gives 2001:db8::1:1, and 100,000 gives 2001:db8::1:86a0.
    for (int i = 1; i <= 100000; ++i) {
        const QString server = QStringLiteral("2001:db8::%1:%2").arg(i / 65536, 0, 16).arg(i % 65536, 0, 16);
        manyIPv6Servers.append(ipv6Bytes(server));
        // One fewer than the bound, because the IPv4 server takes the first place: the bound holds
        // for the servers of both families together.
        if (firstIPv6Servers.size() < NetworkManagerProperties::kMaxListItems - 1) {
            // Passed through QHostAddress to get the shortened spelling: the first address is
            // built as 2001:db8::0:1 but reads 2001:db8::1.
            firstIPv6Servers.append(QHostAddress(server).toString());
        }
    }
    // One dictionary where a list is due. It holds a valid address on purpose: if the monitor
    // accepted it as IPv6 servers, that address would show up in the facts.
    const QVariantMap dictionary { { QStringLiteral("address"), kIPv6Server } };
    // Each case replaces one property of one object. Lists that are too long are cut to their
    // first entries, while an SSID that is too large is dropped whole. An unreadable type leaves
    // the kind as other and no SSID, but keeps domains and servers; only an unreadable primary
    // connection leaves no facts at all.
    const struct {
        const char* name;
        NetworkManagerStandIn::Override override;
        std::optional<NetworkFacts> expected;
    } cases[] = {
        { "IPv6 servers as a{sv}", { Object::ip6Config, QStringLiteral("Nameservers"), dictionary },
            with([](NetworkFacts& f) { f.dnsServers = { kIPv4Server }; }) },
        { "IPv4 server data as a{sv}", { Object::ip4Config, QStringLiteral("NameserverData"), dictionary },
            with([](NetworkFacts& f) { f.dnsServers = { kIPv6Server }; }) },
        { "IPv4 server data whose address is a number",
            { Object::ip4Config, QStringLiteral("NameserverData"), QVariant::fromValue(QList<QVariantMap> { { { QStringLiteral("address"), 42u } } }) },
            with([](NetworkFacts& f) { f.dnsServers = { kIPv6Server }; }) },
        { "domains as bytes", { Object::ip4Config, QStringLiteral("Domains"), QByteArray("corp.example") },
            with([](NetworkFacts& f) { f.searchDomains.clear(); }) },
        { "the primary connection as a text", { Object::manager, QStringLiteral("PrimaryConnection"), QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/1") },
            std::nullopt },
        { "the type as an object path", { Object::activeConnection, QStringLiteral("Type"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/x"))) },
            NetworkFacts { NetworkInterfaceKind::other, QString(), kDomains, { kIPv4Server, kIPv6Server } } },
        { "devices as texts", { Object::activeConnection, QStringLiteral("Devices"), QStringList { QStringLiteral("/org/freedesktop/NetworkManager/Devices/2") } },
            with([](NetworkFacts& f) { f.ssid.clear(); }) },
        { "the SSID as a text", { Object::accessPoint, QStringLiteral("Ssid"), QStringLiteral("Office") },
            with([](NetworkFacts& f) { f.ssid.clear(); }) },
        { "200,000 search domains", { Object::ip4Config, QStringLiteral("Domains"), manyDomains },
            with([&](NetworkFacts& f) { f.searchDomains = manyDomains.mid(0, NetworkManagerProperties::kMaxListItems); }) },
        { "a 16 MiB SSID", { Object::accessPoint, QStringLiteral("Ssid"), QByteArray(16 * 1024 * 1024, 'x') },
            with([](NetworkFacts& f) { f.ssid.clear(); }) },
        { "100,000 IPv6 servers", { Object::ip6Config, QStringLiteral("Nameservers"), QVariant::fromValue(manyIPv6Servers) },
            with([&](NetworkFacts& f) { f.dnsServers = QStringList { kIPv4Server } + firstIPv6Servers; }) },
    };
    // A 16 MiB message through the session bus takes seconds on a busy machine; the wait ends as
    // soon as the monitor has read what it must.
    for (const auto& odd : cases) {
        SCOPED_TRACE(odd.name);
        networkManager.setPrimary(office(), { odd.override });
        // A case that fails does not end the loop, so the remaining ones are still tried.
        EXPECT_TRUE(waitUntil([&] { return monitor().facts() == odd.expected; }, std::chrono::seconds(90))) << shown(monitor().facts()).toStdString();
        reset();
    }
}

TEST_F(OddNetworkManager, ChangeSignalsOfOtherSignaturesAreIgnored)
{
    const QString manager = QStringLiteral("org.freedesktop.NetworkManager");
    // The standard signal carries the interface name, a map of changed values and a list of
    // invalidated names. In turn these have a list for the map, a map for the list, no third
    // argument, and a number for the name.
    const QList<QVariantList> oddSignals {
        { manager, QStringList { QStringLiteral("PrimaryConnection") }, QStringList() },
        { manager, QVariantMap { { QStringLiteral("PrimaryConnection"), 1 } }, QVariantMap() },
        { manager, QVariantMap { { QStringLiteral("PrimaryConnection"), 1 } } },
        { 7, QVariantMap { { QStringLiteral("PrimaryConnection"), 1 } }, QStringList() },
    };
    for (const QVariantList& arguments : oddSignals) {
        networkManager.sendPropertiesChanged(arguments);
    }
    // A proper change after the odd signals: reaching its facts shows that the monitor still
    // follows the service.
    networkManager.setPrimary(office());
    EXPECT_TRUE(waitUntil([&] { return monitor().facts() == office(); })) << shown(monitor().facts()).toStdString();
}

TEST_F(OddNetworkManager, ReadsThatGetNoAnswerInTimeAreTriedAgain)
{
    // The change's read and the first try after it time out; nothing changes on the service
    // after that, so only the monitor's own retry can reach the facts.
    networkManager.leaveUnanswered(2);
    // Comes after the call above, so that the read this change sets off is already among the two
    // left unanswered.
    networkManager.setPrimary(office());
    // The long wait has to cover both time-outs and the pauses before the retries.
    EXPECT_TRUE(waitUntil([&] { return monitor().facts() == office(); }, std::chrono::seconds(30))) << shown(monitor().facts()).toStdString();
}

TEST(NetworkManagerMonitor, FollowsThePrimaryConnection)
{
    NetworkManagerStandIn networkManager;
    ASSERT_TRUE(networkManager.isRunning()) << networkManager.failure().toStdString();
    qputenv("KELVRA_NETWORKMANAGER_BUS", networkManager.busAddress().toUtf8());
    EXPECT_TRUE(await(NetworkManagerBus::answers()));

    NetworkManagerMonitor monitor(NetworkManagerBus::connection());
    monitor.start();
    // Awaited first, because missing facts alone would prove nothing: a monitor that has read
    // nothing yet, or finds no service, has none either. Here they mean a service without a
    // primary connection.
    ASSERT_TRUE(waitUntil([&] { return monitor.availability() == NetworkManagerMonitor::Availability::available; }));
    EXPECT_EQ(monitor.facts(), std::nullopt);

    // Each step differs from the one before, so its wait cannot pass on old facts. They cover an
    // SSID beyond ASCII, a change from Wi-Fi to Ethernet that must clear the SSID, going offline,
    // and coming back without domains or servers.
    const QList<std::optional<NetworkFacts>> steps {
        wifi(QStringLiteral("Office"), { QStringLiteral("corp.example"), QStringLiteral("example.net") },
            { QStringLiteral("10.0.0.53"), QStringLiteral("2001:db8::53") }),
        wifi(QStringLiteral("Caf\u00E9 \u2615")),
        ethernet({ QStringLiteral("lab.example") }, { QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.2") }),
        std::nullopt,
        ethernet(),
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step ? (NetworkFacts::kindName(step->kind) + QLatin1Char(' ') + step->ssid).toStdString() : "offline");
        networkManager.setPrimary(step);
        EXPECT_TRUE(waitUntil([&] { return monitor.facts() == step; })) << (monitor.facts() ? monitor.facts()->ssid.toStdString() : "none");
    }

    // The same facts again publish nothing.
    QSignalSpy changes(&monitor, &NetworkManagerMonitor::changed);
    // The last step left exactly these facts. That nothing is published cannot be waited for, so a
    // real change follows; once it has arrived, the count must be 1, where a signal for the repeat
    // would make it 2.
    networkManager.setPrimary(ethernet());
    networkManager.setPrimary(wifi(QStringLiteral("Office")));
    ASSERT_TRUE(waitUntil([&] { return monitor.facts() == wifi(QStringLiteral("Office")); }));
    EXPECT_EQ(changes.count(), 1);
}

TEST(NetworkManagerMonitor, ABusWithoutTheServiceReadsAsUnavailable)
{
    // The variable holds for the whole process, so each test sets it anew before asking for a
    // connection and does not depend on which test ran earlier.
    qputenv("KELVRA_NETWORKMANAGER_BUS", "session");
    EXPECT_FALSE(await(NetworkManagerBus::answers()));
    NetworkManagerMonitor monitor(NetworkManagerBus::connection());
    monitor.start();
    // Having no facts is also the state before any read, so the test waits for the availability to
    // be settled before it looks at them.
    EXPECT_TRUE(waitUntil([&] { return monitor.availability() == NetworkManagerMonitor::Availability::unavailable; }));
    EXPECT_EQ(monitor.facts(), std::nullopt);
}
