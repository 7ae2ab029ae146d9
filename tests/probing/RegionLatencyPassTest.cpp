// The region manager's latency pass measured through the real probe: the public catalog
// comes from the fixture server, the servers listen inside the test's own namespace.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "ApplicationLibrary/regions/KelvraRegionEnvironment.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/core/Variant.h"
#include "Library/storage/SecretStore.h"
#include "standins/FixtureServer.h"
#include "tests/probing/ProbingTestSupport.h"
#include "tests/support/ScriptedTunnelControl.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kelvra;

namespace {

// Linear search by server id that hands back a copy of the first match, so the item stays valid
// after the manager updates its list. An empty result means the catalog has not delivered that id
// yet; the wait below relies on this while the list is still filling.
std::optional<KelvraRegionItem> region(const KelvraRegionManager& manager, const char* id)
{
    for (const KelvraRegionItem& item : manager.regions()) {
        if (item.server.id == QLatin1String(id)) {
            return item;
        }
    }
    return std::nullopt;
}

// The stores of a region manager that measures through the real probe child, nothing
// installed (the tunnel is idle).
struct ProbedRegions {
    // The body runs after all members, the manager included, have been constructed.
    ProbedRegions() { tunnel.setInstalled(false); }

    // Members are built in this order and destroyed in reverse. The account's initializer uses the
    // client and the tunnel, and the manager's uses everything above it, so keep each member above
    // those that use it; the manager is then also the first to go.
    test::ScriptedTunnelControl tunnel;
    KelvraApiClient client;
    KelvraDiagnosticsState diagnostics;
    KelvraAccountStore account { { client, tunnel, []() -> QCoro::Task<void> { co_return; } } };
    KelvraRoutingStore routing;
    KelvraAppFilterStore appFilter { KelvraAppFilterStore::defaultFile() };
    KelvraRegionManager manager { { .account = account,
        .routing = routing,
        .appFilter = appFilter,
        .client = client,
        .tunnel = tunnel,
        .diagnostics = diagnostics,
        .launchArguments = [] { return QStringList { QStringLiteral("kelvra") }; } } };
};

} // namespace

// The order of the setup matters: the namespace comes first, then the process-wide settings and
// the catalog answer, and the manager last, so that nothing it starts sees a half-prepared world.
TEST(RegionLatencyPass, RegionsAreMeasuredThroughTheProbe)
{
    if (const QString why = test::enterTestNetwork(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    Variant::useSystemExtension = true;
    KelvraEncryptedProfileProbe::setOwnExecutable(test::appExecutable());
    test::useTestNetworkInterface();
    qputenv("KELVRA_PROBE_PASS_WAIT_MS", "700");
    SecretStore::useInMemoryBackend();

    test::Listener live(test::testNetworkAddress);
    const QString liveLink = test::vlessLink(test::testNetworkAddress, live.port());
    // Nothing listens on this port while the address itself is reachable, so the failure belongs
    // to this one server and not to the network.
    const QString deadLink = test::vlessLink(test::testNetworkAddress, test::closedPort(test::testNetworkAddress));
    test::FixtureServer api;
    // The fixture's address is known only once it runs, and the variable must be set before the
    // client is built.
    qputenv("KELVRA_API_BASE", api.baseUrl().toString().toUtf8());
    // Both links go into one arg() call, which replaces %1 and %2 together; a percent sequence
    // inside the first link is therefore not taken for a placeholder.
    api.on("GET", QStringLiteral("/api/v2/servers"),
        test::FixtureResponse::json(200, QStringLiteral(R"({"servers":[
            {"id":"de-1","country":"Germany","country_code":"DE","vless_uri":"%1"},
            {"id":"us-1","country":"United States","country_code":"US","vless_uri":"%2"}]})")
                                             .arg(liveLink, deadLink)
                                             .toUtf8()));

    ProbedRegions world;
    KelvraRegionManager& manager = world.manager;
    // The two null checks come first because the quality checks dereference both items.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto de = region(manager, "de-1");
        const auto us = region(manager, "us-1");
        return de && us && de->quality != KelvraConnectionQuality::checking && us->quality != KelvraConnectionQuality::checking
            && manager.latencyPasses().passCompleted();
    }, std::chrono::seconds(30)));

    // Dereferencing without a check is fine here: the wait above ended the test unless both
    // regions were listed.
    const KelvraRegionItem de = *region(manager, "de-1");
    EXPECT_EQ(de.latencyDiagnosticStatus, KelvraProbeStatus::authenticatedHttps);
    EXPECT_EQ(de.quality, KelvraConnectionQuality::excellent);
    EXPECT_TRUE(de.latencyMs);
    // A failed measurement must end as unavailable without a figure, and must not disturb the
    // result of its neighbour.
    const KelvraRegionItem us = *region(manager, "us-1");
    EXPECT_EQ(us.latencyDiagnosticStatus, KelvraProbeStatus::authenticatedProbeFailed);
    EXPECT_EQ(us.quality, KelvraConnectionQuality::unavailable);
    EXPECT_FALSE(us.latencyMs);
}

// More servers than the probe child takes in one run: the pass measures them in batches and
// every region gets its figure.
TEST(RegionLatencyPass, ACatalogLargerThanOneProbeRunIsMeasuredWhole)
{
    if (const QString why = test::enterTestNetwork(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    Variant::useSystemExtension = true;
    KelvraEncryptedProfileProbe::setOwnExecutable(test::appExecutable());
    test::useTestNetworkInterface();
    qputenv("KELVRA_PROBE_PASS_WAIT_MS", "700");
    SecretStore::useInMemoryBackend();

    constexpr int count = 300;
    // A listener's backlog holds 64 handshakes nobody accepts: the regions share ten.
    std::vector<std::unique_ptr<test::Listener>> listeners;
    for (int i = 0; i < 10; ++i) {
        // Held by pointer because a Listener can be neither copied nor moved. The vector keeps the
        // sockets open until the test ends.
        listeners.push_back(std::make_unique<test::Listener>(test::testNetworkAddress));
    }
    QStringList servers;
    for (int i = 0; i < count; ++i) {
        // The remainder spreads the servers evenly: r-0 and r-10 share listener 0, r-299 gets
        // listener 9, so each port serves 300 / 10 = 30 regions, well below the backlog of 64.
        const QString link = test::vlessLink(test::testNetworkAddress, listeners[size_t(i) % listeners.size()]->port());
        // The link is filled in last, so its own percent sequences are not scanned again for
        // placeholders.
        servers.append(QStringLiteral(R"({"id":"r-%1","country":"Germany","country_code":"DE","vless_uri":"%2"})").arg(i).arg(link));
    }
    test::FixtureServer api;
    qputenv("KELVRA_API_BASE", api.baseUrl().toString().toUtf8());
    api.on("GET", QStringLiteral("/api/v2/servers"),
        test::FixtureResponse::json(200, (QStringLiteral(R"({"servers":[)") + servers.join(QLatin1Char(',')) + QStringLiteral("]}")).toUtf8()));

    ProbedRegions world;
    KelvraRegionManager& manager = world.manager;
    // A completed pass counts only once all 300 regions are listed.
    ASSERT_TRUE(test::waitUntil([&] { return manager.regions().size() == count && manager.latencyPasses().passCompleted(); }, std::chrono::seconds(120)));

    // The size was asserted above, so this loop cannot pass by being empty. The ids in the
    // messages show which regions a lost batch would have held.
    for (const KelvraRegionItem& item : manager.regions()) {
        EXPECT_EQ(item.latencyDiagnosticStatus, KelvraProbeStatus::authenticatedHttps) << item.server.id.toStdString();
        EXPECT_TRUE(item.latencyMs) << item.server.id.toStdString();
    }
}
