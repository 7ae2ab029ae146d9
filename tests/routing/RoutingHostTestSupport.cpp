/*
 * Points the process at this build's system program before a test, stops the tunnel hosts after
 * it, and supplies the steps between: one prepared region, a connected tunnel and the engine
 * profile read back.
 */
#include "tests/routing/RoutingHostTestSupport.h"

#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/storage/ProfileManager.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "tests/support/TestSupport.h"

namespace kelvra::test {

void RoutingHostTest::SetUp() { qputenv("KELVRA_SYSTEM_BIN", kelvraSystemProgram().toUtf8()); }

void RoutingHostTest::TearDown()
{
    // An exception from stopAll becomes an ordinary test failure that carries its message.
    try {
        await(ExtensionProfile::stopAll());
    } catch (const std::exception& error) {
        ADD_FAILURE() << "stopAll failed: " << error.what();
    }
}

void prepareOneRegion(RegionFixture& fixture)
{
    fixture.server.on("GET", kServersPath,
        FixtureResponse::json(200, serverList({ { QStringLiteral("nl-1"), QStringLiteral("Netherlands"), QStringLiteral("nl"),
                                       vlessLink(QStringLiteral("nl1.example.net")) } })));
    ASSERT_TRUE(settledManager(fixture).profileReady());
}

void connectTunnel(ExtensionTunnelControl& door)
{
    await(door.connect({}));
    ASSERT_EQ(door.status(), TunnelStatus::connected);
}

nlohmann::json engineProfileOnDisk()
{
    const QList<Profile> profiles = await(ProfileManager::list());
    // With no profile or with several there is no single right file, so the result is a null JSON
    // value and not an arbitrary profile.
    return profiles.size() == 1 ? readJson(sharedFile(profiles.first().path)) : nlohmann::json();
}

} // namespace kelvra::test
