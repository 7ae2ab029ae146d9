// Two region managers, each with its own account store, service and probe, in one process:
// what one does never reaches the other.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/regions/KelvraConnectionDiagnostics.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;

namespace {

// The manager once it has regions and nothing runs.
KelvraRegionManager& loaded(RegionFixture& fixture)
{
    // Regions alone are not enough: the preparation and the probes may still be running, and the
    // tests count probe calls and requests. A timeout is reported, but the manager is returned all
    // the same.
    KelvraRegionManager& manager = fixture.manager();
    EXPECT_TRUE(waitUntil([&] { return !manager.regions().isEmpty() && isSettled(manager) && manager.profileReady(); }, 15s));
    return manager;
}

} // namespace

TEST(SideBySide, TwoRegionManagersWithAccountsOfTheirOwnKeepTheirOwnState)
{
    // Each fixture has its own server, probe, diagnostics and tunnel, so every effect can be
    // traced to one side.
    RegionFixture first;
    RegionFixture second;
    first.server.on("GET", kServersPath,
        FixtureResponse::json(200, serverList({ { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("de"),
                                       vlessLink(QStringLiteral("de1.example.net")) } })));
    second.server.on("GET", kServersPath,
        FixtureResponse::json(200, serverList({ { QStringLiteral("fr-1"), QStringLiteral("France"), QStringLiteral("fr"),
                                       vlessLink(QStringLiteral("fr1.example.net")) } })));
    // Set before the manager is loaded, because the first probe already runs during loading. Only
    // the first side fails; the second is left unscripted.
    first.probe.script(QStringLiteral("de-1"), { QStringLiteral("authenticated_probe_failed"), std::nullopt, QStringLiteral("refused") });

    // One after the other: both prepare the one product profile on disk.
    KelvraRegionManager& a = loaded(first);
    KelvraRegionManager& b = loaded(second);
    EXPECT_EQ(regionIds(a.regions()), QStringList { QStringLiteral("de-1") });
    EXPECT_EQ(regionIds(b.regions()), QStringList { QStringLiteral("fr-1") });
    EXPECT_EQ(first.server.count(kServersPath), 1);
    EXPECT_EQ(second.server.count(kServersPath), 1);
    // One probe each. These counts are also the baseline for showing later that the second side
    // stayed idle.
    EXPECT_EQ(first.probe.calls().size(), 1);
    EXPECT_EQ(second.probe.calls().size(), 1);
    EXPECT_EQ(first.diagnostics.lastLatencyError, QStringLiteral("refused"));
    EXPECT_FALSE(second.diagnostics.lastLatencyError);
    // Each connection report reads its own manager's selection and diagnostics.
    EXPECT_TRUE(KelvraConnectionDiagnostics::report(a, first.diagnostics, std::nullopt).contains(QStringLiteral("\nLast latency error: refused\n")));
    // The line breaks on both sides make this match a whole line of the report, not a part of one.
    EXPECT_TRUE(KelvraConnectionDiagnostics::report(b, second.diagnostics, std::nullopt).contains(QStringLiteral("\nSelected region: France\n")));
    EXPECT_EQ(first.routing().probeLink(), vlessLink(QStringLiteral("de1.example.net")));
    EXPECT_EQ(second.routing().probeLink(), vlessLink(QStringLiteral("fr1.example.net")));

    // Signing in to the first account reloads the first manager only, with that account's profiles.
    first.server.on("POST", kVerifyCodePath, FixtureResponse::json(200, R"({"session_token":"tok-first"})"));
    first.server.on("GET", kAccountPath, FixtureResponse::json(200, R"({"device_limit":3,"devices":[]})"));
    first.server.on("GET", kVpnProfilesPath,
        FixtureResponse::json(200, serverList({ { QStringLiteral("nl-1"), QStringLiteral("Netherlands"), QStringLiteral("nl"),
                                       vlessLink(QStringLiteral("nl1.example.net")) } })));
    // The answers for the account and its profiles are in place before this call, since the
    // sign-in sets off those requests by itself.
    await(first.account().verifyCode(QStringLiteral("ann@example.com"), QStringLiteral("1234")));
    // The new region id has to be part of the condition. The manager was settled and ready before
    // the sign-in, so the other two could hold at once with the old state.
    ASSERT_TRUE(waitUntil([&] { return regionIds(a.regions()) == QStringList { QStringLiteral("nl-1") } && isSettled(a) && a.profileReady(); }, 15s));

    EXPECT_EQ(first.account().session().value_or(AuthSession()).token, QStringLiteral("tok-first"));
    EXPECT_FALSE(second.account().session());
    EXPECT_EQ(regionIds(b.regions()), QStringList { QStringLiteral("fr-1") });
    EXPECT_TRUE(b.profileReady());
    // Still the one request and the one probe from the loading: the other account's sign-in caused
    // neither a reload nor a new measurement here.
    EXPECT_EQ(second.server.count(kServersPath), 1);
    EXPECT_EQ(second.probe.calls().size(), 1);
    // The sign-in stops the tunnel of its own side. The second tunnel must not see that call, even
    // though both live in one process.
    EXPECT_TRUE(first.tunnel.calls().contains(QStringLiteral("stopAll")));
    EXPECT_FALSE(second.tunnel.calls().contains(QStringLiteral("stopAll")));
}
