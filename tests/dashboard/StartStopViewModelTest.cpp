// The start and stop flow without its button: what a press does by the tunnel's state.

#include "ApplicationLibrary/dashboard/StartStopViewModel.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "tests/dashboard/DashboardTestSupport.h"

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

class StartStopViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDashboardState();
        storeProfile(QStringLiteral("Home"));
    }

    DashboardFixture fixture;
};

} // namespace

TEST_F(StartStopViewModelTest, aPressOnARunningTunnelStopsItAndStartsNothing)
{
    fixture.loadProfile(TunnelStatus::connected);
    StartStopViewModel model(fixture.environments);
    EXPECT_TRUE(model.stops());
    EXPECT_TRUE(model.isUsable());

    await(model.press());
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("tunnel.stop")));
    ASSERT_TRUE(settle([&] { return !model.stops(); }));
    EXPECT_FALSE(model.hasAlert());
    EXPECT_FALSE(model.isStarting());
    EXPECT_EQ(model.runtime(), std::nullopt);
    EXPECT_TRUE(fixture.peer.received(QStringLiteral("tunnel.start")).isEmpty());
}

TEST_F(StartStopViewModelTest, withoutATunnelConfigurationNothingCanBePressedAndNothingStarts)
{
    StartStopViewModel model(fixture.environments);
    EXPECT_FALSE(model.isUsable());
    EXPECT_FALSE(model.stops());
    EXPECT_EQ(model.runtime(), std::nullopt);
    await(model.press());
    EXPECT_TRUE(fixture.peer.received(QStringLiteral("tunnel.start")).isEmpty());
    EXPECT_FALSE(model.isStarting());
    fixture.environments.setProfileListEmpty(true);
    EXPECT_FALSE(model.isAvailable());
}

} // namespace kelvra::test
