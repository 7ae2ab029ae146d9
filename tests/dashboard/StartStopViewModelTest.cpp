// The start and stop flow without its button: what a press does by the tunnel's state.

#include "ApplicationLibrary/dashboard/StartStopViewModel.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "tests/dashboard/DashboardTestSupport.h"

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

// The model is made inside each test, after any tunnel profile has been loaded, and works on the
// fixture's environments without a widget.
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
    // stops() tells what the next press will do: true here means that it ends the tunnel.
    EXPECT_TRUE(model.stops());
    EXPECT_TRUE(model.isUsable());
    EXPECT_NE(model.runtime(), std::nullopt);
    EXPECT_TRUE(model.isTicking());

    await(model.press());
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("tunnel.stop")));
    // The request reaching the peer doesn't mean the status has changed yet, so the model is
    // polled until a press would start again.
    ASSERT_TRUE(settle([&] { return !model.stops(); }));
    EXPECT_FALSE(model.hasAlert());
    EXPECT_FALSE(model.isStarting());
    EXPECT_EQ(model.runtime(), std::nullopt);
    EXPECT_FALSE(model.isTicking());
    // Guards against the stop being followed by a start, which the fall to disconnected could
    // otherwise set off.
    EXPECT_TRUE(fixture.peer.received(QStringLiteral("tunnel.start")).isEmpty());
}

// The runtime's second tick runs only while a runtime is shown: a disconnected or
// connecting tunnel wakes nothing every second.
TEST_F(StartStopViewModelTest, theRuntimeTicksOnlyWhileItIsShown)
{
    fixture.loadProfile(TunnelStatus::disconnected);
    StartStopViewModel model(fixture.environments);
    // Connected and disconnected each come twice, so a tick that fails to restart, or that
    // survives the second drop, is caught too.
    const struct {
        const char* name;
        TunnelStatus status;
        bool ticks;
    } steps[] = {
        { "disconnected", TunnelStatus::disconnected, false },
        { "connecting", TunnelStatus::connecting, false },
        { "connected", TunnelStatus::connected, true },
        { "disconnecting", TunnelStatus::disconnecting, false },
        { "connected again", TunnelStatus::connected, true },
        { "disconnected again", TunnelStatus::disconnected, false },
    };
    EXPECT_FALSE(model.isTicking());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step gets a start time 90 seconds back, even where none applies. A missing runtime
        // therefore follows from the status and not from a missing date.
        fixture.setStatus(step.status, QDateTime::currentDateTime().addSecs(-90));
        ASSERT_TRUE(settle([&] { return model.isTicking() == step.ticks; }));
        // Ticking and having a runtime must agree in each state: a tick without one would wake for
        // nothing, and a runtime without a tick would stand still.
        EXPECT_EQ(model.runtime().has_value(), step.ticks);
    }
}

// No tunnel profile is loaded, and awaiting the press shows that it still finishes, without
// sending a request or staying in the starting state.
TEST_F(StartStopViewModelTest, withoutATunnelConfigurationNothingCanBePressedAndNothingStarts)
{
    StartStopViewModel model(fixture.environments);
    EXPECT_FALSE(model.isUsable());
    EXPECT_FALSE(model.stops());
    EXPECT_EQ(model.runtime(), std::nullopt);
    await(model.press());
    EXPECT_TRUE(fixture.peer.received(QStringLiteral("tunnel.start")).isEmpty());
    EXPECT_FALSE(model.isStarting());
    EXPECT_FALSE(model.isTicking());
    // Availability is a separate question from usability: an empty profile list makes the whole
    // control unavailable.
    fixture.environments.setProfileListEmpty(true);
    EXPECT_FALSE(model.isAvailable());
}

} // namespace kelvra::test
