// The network facts NetworkManagerMonitor publishes, read from a NetworkManager stand-in on a
// private bus whose primary connection the test changes, and a bus where none answers.

#include "Library/network/NetworkManagerBus.h"
#include "Library/network/NetworkManagerMonitor.h"
#include "standins/NetworkManagerStandIn.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

NetworkFacts wifi(const QString& ssid, QStringList domains = {}, QStringList servers = {})
{
    return { NetworkInterfaceKind::wifi, ssid, std::move(domains), std::move(servers) };
}

NetworkFacts ethernet(QStringList domains = {}, QStringList servers = {})
{
    return { NetworkInterfaceKind::ethernet, QString(), std::move(domains), std::move(servers) };
}

} // namespace

TEST(NetworkManagerMonitor, FollowsThePrimaryConnection)
{
    NetworkManagerStandIn networkManager;
    ASSERT_TRUE(networkManager.isRunning()) << networkManager.failure().toStdString();
    qputenv("KELVRA_NETWORKMANAGER_BUS", networkManager.busAddress().toUtf8());
    EXPECT_TRUE(await(NetworkManagerBus::answers()));

    NetworkManagerMonitor monitor(NetworkManagerBus::connection());
    monitor.start();
    ASSERT_TRUE(waitUntil([&] { return monitor.availability() == NetworkManagerMonitor::Availability::available; }));
    EXPECT_EQ(monitor.facts(), std::nullopt);

    const QList<std::optional<NetworkFacts>> steps {
        wifi(QStringLiteral("Office"), { QStringLiteral("corp.example"), QStringLiteral("example.net") }, { QStringLiteral("10.0.0.53") }),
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
    networkManager.setPrimary(ethernet());
    networkManager.setPrimary(wifi(QStringLiteral("Office")));
    ASSERT_TRUE(waitUntil([&] { return monitor.facts() == wifi(QStringLiteral("Office")); }));
    EXPECT_EQ(changes.count(), 1);
}

TEST(NetworkManagerMonitor, ABusWithoutTheServiceReadsAsUnavailable)
{
    qputenv("KELVRA_NETWORKMANAGER_BUS", "session");
    EXPECT_FALSE(await(NetworkManagerBus::answers()));
    NetworkManagerMonitor monitor(NetworkManagerBus::connection());
    monitor.start();
    EXPECT_TRUE(waitUntil([&] { return monitor.availability() == NetworkManagerMonitor::Availability::unavailable; }));
    EXPECT_EQ(monitor.facts(), std::nullopt);
}
