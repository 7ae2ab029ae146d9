// The follower of the loaded profile's status: a replaced profile falls silent, the new one
// is announced once, and nothing is left once the environments are gone.

#include "Library/core/SharedInstance.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/RunningProfileStatus.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QSignalSpy>

namespace kelvra::test {
namespace {

class RunningProfileStatusTest : public TunnelTest { };

TEST_F(RunningProfileStatusTest, FollowsOnlyTheProfileTheEnvironmentsHold)
{
    // The profile has to be installed before the reload below, or the environments would find none
    // to hold.
    await(ExtensionProfile::install());
    ExtensionEnvironments environments;
    RunningProfileStatus running(environments);
    // Both spies are attached before the first reload, so the counts below include the
    // announcement of the first profile.
    QSignalSpy profiles(&running, &RunningProfileStatus::profileChanged);
    QSignalSpy statuses(&running, &RunningProfileStatus::statusChanged);
    EXPECT_EQ(running.profile(), nullptr);
    EXPECT_EQ(running.status(), TunnelStatus::invalid);

    await(environments.reload());
    ExtensionProfile* first = environments.extensionProfile();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(running.profile(), first);
    EXPECT_EQ(profiles.count(), 1);
    // No host runs in this test. The signals are emitted by hand, which shows that the follower
    // passes on the status carried by the signal.
    Q_EMIT first->statusChanged(TunnelStatus::connected);
    ASSERT_EQ(statuses.count(), 1);
    // Taking the signal out empties the spy, so the later checks see only what arrived after this
    // point.
    EXPECT_EQ(statuses.takeFirst().first().value<TunnelStatus>(), TunnelStatus::connected);

    // Another profile replaces the one that runs: the old one's news is no longer the running one's.
    ExtensionProfile second;
    // Makes the second profile the shared instance while the scope lasts. It is declared after the
    // profile, so it ends first and the shared instance does not outlive its object.
    SharedInstance<ExtensionProfile>::Scope installed(second);
    await(environments.reload());
    EXPECT_EQ(running.profile(), &second);
    EXPECT_EQ(profiles.count(), 2);
    Q_EMIT first->statusChanged(TunnelStatus::disconnecting);
    Q_EMIT first->connectedDateChanged();
    EXPECT_TRUE(statuses.isEmpty());
    QSignalSpy dates(&running, &RunningProfileStatus::connectedDateChanged);
    Q_EMIT second.statusChanged(TunnelStatus::connecting);
    Q_EMIT second.connectedDateChanged();
    ASSERT_EQ(statuses.count(), 1);
    EXPECT_EQ(statuses.takeFirst().first().value<TunnelStatus>(), TunnelStatus::connecting);
    EXPECT_EQ(dates.count(), 1);
}

TEST_F(RunningProfileStatusTest, HoldsNothingOnceTheEnvironmentsAreGone)
{
    await(ExtensionProfile::install());
    // Held by pointer so that the environments can be destroyed while the follower still exists.
    auto environments = std::make_unique<ExtensionEnvironments>();
    await(environments->reload());
    ExtensionProfile* profile = environments->extensionProfile();
    ASSERT_NE(profile, nullptr);
    // Created after the reload, the follower must take the profile that is already there, without
    // waiting for a change.
    RunningProfileStatus running(*environments);
    ASSERT_EQ(running.profile(), profile);
    QSignalSpy profiles(&running, &RunningProfileStatus::profileChanged);
    QSignalSpy statuses(&running, &RunningProfileStatus::statusChanged);

    environments.reset();

    // The loss of the environments counts as one change of profile, to null.
    EXPECT_EQ(profiles.count(), 1);
    EXPECT_EQ(running.profile(), nullptr);
    EXPECT_EQ(running.status(), TunnelStatus::invalid);
    // The profile itself outlives the environments and can still emit, so the follower must have
    // let go of it.
    Q_EMIT profile->statusChanged(TunnelStatus::connected);
    EXPECT_TRUE(statuses.isEmpty());
}

} // namespace
} // namespace kelvra::test
