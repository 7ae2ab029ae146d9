// The start and stop button: its states, the runtime text, the one further start after a
// fall to disconnected, a stop during a start, and the disabled forms.

#include "ApplicationLibrary/dashboard/StartStopButton.h"
#include "ApplicationLibrary/dashboard/StartStopViewModel.h"
#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/core/DomainError.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "tests/dashboard/DashboardTestSupport.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

// Every test starts from a reset state with one stored profile, and the peer answers the tunnel's
// requests as each test scripts it.
class StartStopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDashboardState();
        storeProfile(QStringLiteral("Home"));
    }

    // Loads the tunnel profile before the button is made, so the button starts out in `status`.
    // The test without a tunnel configuration skips this helper for that reason.
    StartStopButton* open(TunnelStatus status)
    {
        fixture.loadProfile(status);
        auto* button = new StartStopButton(fixture.environments, false);
        fixture.host(button, QSize(200, 60));
        return button;
    }

    DashboardFixture fixture;
};

} // namespace

TEST(RuntimeTextTest, formatsElapsedSeconds)
{
    // Seconds are cut, not rounded (59.9 gives 0:59), and minutes are padded only once hours are
    // shown: 3599 gives 59:59, 3600 gives 1:00:00. Hours keep counting past a day, so 360000 gives
    // 100:00:00.
    const QList<std::pair<double, QString>> cases { { 0, "0:00" }, { 59.9, "0:59" }, { 61, "1:01" }, { 3599, "59:59" }, { 3600, "1:00:00" },
        { 36000, "10:00:00" }, { 360000, "100:00:00" } };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(StartStopViewModel::runtimeText(seconds), text);
    }
    // A start time slightly in the future gives a negative span; it yields no text, as does NaN,
    // instead of a nonsense time.
    EXPECT_EQ(StartStopViewModel::runtimeText(-0.5), std::nullopt);
    EXPECT_EQ(StartStopViewModel::runtimeText(std::nan("")), std::nullopt);
}

TEST_F(StartStopTest, labelAndEnabledStateFollowTheStatus)
{
    StartStopButton* button = open(TunnelStatus::disconnected);
    struct Case {
        TunnelStatus status;
        const char* title;
        bool enabled;
        bool runtime;
    };
    // The title and the enabled state vary independently: disconnecting still reads Stop but can't
    // be pressed, and invalid reads Start but can't be pressed either.
    const QList<Case> cases { { TunnelStatus::disconnected, "Start", true, false }, { TunnelStatus::connecting, "Stop", true, false },
        { TunnelStatus::connected, "Stop", true, true }, { TunnelStatus::reasserting, "Stop", true, true },
        { TunnelStatus::disconnecting, "Stop", false, false }, { TunnelStatus::invalid, "Start", false, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        // The same button goes through all states, so each case also checks the change from the
        // one before it. The start time lies 61 seconds back, which reads 1:01.
        fixture.setStatus(c.status, QDateTime::currentDateTimeUtc().addSecs(-61));
        EXPECT_EQ(button->button()->toolTip(), QLatin1String(c.title));
        EXPECT_EQ(button->button()->isEnabled(), c.enabled);
        EXPECT_TRUE(settle([&] { return button->runtimeLabel()->isVisible() == c.runtime; }));
        if (c.runtime) {
            // The prefix accepts 1:01 to 1:09, so a slow run has about eight seconds to spare
            // before the text no longer matches.
            EXPECT_TRUE(button->runtimeLabel()->text().startsWith(QStringLiteral("1:0")));
        }
    }
    // No engine profile at all: the whole control is disabled.
    fixture.environments.setProfileListEmpty(true);
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(StartStopTest, aFailedStartAlertsAndAReachedConnectionEndsTheStart)
{
    StartStopButton* button = open(TunnelStatus::disconnected);
    // The scripted answer has to be in place before the press, as the start request is sent during
    // it.
    fixture.peer.fail(QStringLiteral("tunnel.start"), DomainError(QStringLiteral("KelvraTunnel"), 9, QStringLiteral("engine exited")));
    await(button->model()->press());
    // The profile's own start failed: alert, no longer starting.
    ASSERT_TRUE(button->alerts()->alert().has_value());
    EXPECT_EQ(button->alerts()->alert()->title, QStringLiteral("Failed to start service"));
    EXPECT_FALSE(button->model()->isStarting());
    button->alerts()->setAlert(std::nullopt);

    // A start that reaches connected connects the shared client; a later drop starts nothing.
    // The failed start stopped the tunnel, so the host comes back first.
    fixture.peer.succeed(QStringLiteral("tunnel.start"));
    fixture.peer.listen();
    fixture.setStatus(TunnelStatus::disconnected);
    await(button->model()->press());
    ASSERT_TRUE(settle([&] { return fixture.environments.extensionProfile()->status() == TunnelStatus::connected; }));
    EXPECT_FALSE(button->model()->isStarting());
    EXPECT_TRUE(settle([&] { return fixture.environments.commandClient()->isConnected(); }));
    // Counted after both presses, so that only a request caused by the coming drop can change the
    // number.
    const int starts = fixture.peer.received(QStringLiteral("tunnel.start")).size();
    fixture.setStatus(TunnelStatus::disconnected);
    // Gives a restart time to show itself; without it the count would be compared before a late
    // request could arrive.
    drain();
    EXPECT_EQ(fixture.peer.received(QStringLiteral("tunnel.start")).size(), starts);
}

TEST_F(StartStopTest, aStopWhileConnectingStartsNothingAgain)
{
    StartStopButton* button = open(TunnelStatus::disconnected);
    // Leaves the start request unanswered, which holds the model in the middle of a start for the
    // second press.
    fixture.peer.hang(QStringLiteral("tunnel.start"));
    // Not awaited, because the press can't finish while its request hangs. Waiting for the request
    // instead proves that the start is under way.
    button->model()->press();
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("tunnel.start"), 1));
    fixture.setStatus(TunnelStatus::connecting);
    EXPECT_TRUE(button->model()->isStarting());
    // During a start the same press means stop, and the starting flag must fall at once, before
    // any answer from the peer.
    button->model()->press();
    EXPECT_FALSE(button->model()->isStarting());
    // From here a further start would be answered with success, so a wrongly repeated one would
    // not be hidden by the hanging reply.
    fixture.peer.succeed(QStringLiteral("tunnel.start"));
    ASSERT_TRUE(settle([&] { return fixture.environments.extensionProfile()->status() == TunnelStatus::disconnected; }, 45000));
    drain();
    // Exactly the request of the first press: the fall to disconnected after the stop must not be
    // taken for a failed start and tried again.
    EXPECT_EQ(fixture.peer.received(QStringLiteral("tunnel.start")).size(), 1);
}

// No tunnel profile is loaded here, so the button has no status to follow and must fall back to
// its disabled form.
TEST_F(StartStopTest, withoutATunnelConfigurationItIsADisabledStart)
{
    auto* button = new StartStopButton(fixture.environments, false);
    fixture.host(button, QSize(200, 60));
    EXPECT_FALSE(button->button()->isEnabled());
    EXPECT_EQ(button->button()->toolTip(), QStringLiteral("Start"));
}

} // namespace kelvra::test
