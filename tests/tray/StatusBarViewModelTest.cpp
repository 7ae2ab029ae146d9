// The tray's flows without a menu: the profiles it lists only while shown, what hiding
// forgets, and the switch a failed stop leaves behind.

#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "MacLibrary/StatusBarViewModel.h"
#include "tests/tray/TrayFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

class StatusBarViewModelTest : public TrayFixture {
protected:
    StatusBarViewModel& model() const { return controller->viewModel(); }
};

TEST_F(StatusBarViewModelTest, ProfilesAreListedOnlyWhileShownWithTheStoredChoice)
{
    Profile first;
    first.name = QStringLiteral("Home");
    Profile second;
    second.name = QStringLiteral("Travel");
    // The created profile replaces the local one because its id is read below. The second is the
    // stored choice, so a model that simply took the first would fail.
    first = await(ProfileManager::create(first));
    second = await(ProfileManager::create(second));
    SharedPreferences::selectedProfileID.set(*second.id);

    // Attached before the first reload, so the count of zero covers that reload too.
    QSignalSpy published(&model(), &StatusBarViewModel::profilesChanged);
    await(model().reloadProfiles());
    EXPECT_EQ(published.count(), 0) << "a hidden tray lists nothing";
    EXPECT_FALSE(model().profiles());

    model().setShown(true);
    await(model().reloadProfiles());
    // One signal in total, for the showing and the awaited reload together.
    EXPECT_EQ(published.count(), 1);
    ASSERT_TRUE(model().profiles());
    ASSERT_EQ(model().profiles()->size(), 2);
    EXPECT_EQ(model().selectedProfile(), second.id);

    // Hidden again: nothing more is listed.
    published.clear();
    model().setShown(false);
    await(model().reloadProfiles());
    EXPECT_EQ(published.count(), 0);
}

TEST_F(StatusBarViewModelTest, HidingForgetsTheGroupsAndTheTestsUnderWay)
{
    model().setShown(true);
    tunnel(TunnelStatus::connected);
    // Two groups go in, but "auto" is built with selectable false, so selectableGroups() holds "a"
    // alone.
    model().applyGroups(QList<ZovavuOutboundGroup> { group(QStringLiteral("a"), QStringLiteral("x"), { { QStringLiteral("x"), 0 } }),
        group(QStringLiteral("auto"), QStringLiteral("x"), { { QStringLiteral("x"), 0 } }, false) });
    ASSERT_EQ(model().selectableGroups().size(), 1);
    EXPECT_EQ(model().selectableGroups().first().tag, QStringLiteral("a"));

    // The peer leaves the request unanswered, so the test of "a" is still under way at the second
    // call and when the tray is hidden.
    peer.hang(QStringLiteral("command.urlTest"));
    model().urlTestGroup(QStringLiteral("a"));
    EXPECT_EQ(model().urlTestingGroups(), QSet<QString> { QStringLiteral("a") });
    model().urlTestGroup(QStringLiteral("a"));
    EXPECT_EQ(model().urlTestingGroups().size(), 1) << "one test of a group at a time";

    model().setShown(false);
    EXPECT_TRUE(model().groups().isEmpty());
    EXPECT_TRUE(model().urlTestingGroups().isEmpty());
    model().urlTestAllGroups();
    EXPECT_FALSE(model().isURLTestingAll()) << "no groups, no round";
}

TEST_F(StatusBarViewModelTest, TheSwitchFollowsTheTunnelAndAFailedStopPutsItBackOn)
{
    // The values are enabled, on and the label: disconnecting gives { false, true }, which is on
    // but not to be flipped.
    EXPECT_EQ(model().connectSwitch(), (StatusBarViewModel::Switch { true, false, QStringLiteral("Connect") }));
    tunnel(TunnelStatus::disconnecting);
    EXPECT_EQ(model().connectSwitch(), (StatusBarViewModel::Switch { false, true, QStringLiteral("Connect") }));
    tunnel(TunnelStatus::connected);
    EXPECT_EQ(model().connectSwitch(), (StatusBarViewModel::Switch { true, true, QStringLiteral("Connect") }));

    QList<bool> moves;
    QObject::connect(&model(), &StatusBarViewModel::switchMoved, &model(), [&moves](bool on) { moves.append(on); });
    stopError = QStringLiteral("The tunnel did not stop in time.");
    // The task is kept, not awaited: it runs up to the fixture's 200 ms sleep inside stop. The
    // next two lines use that window to see the disabled switch and to try a flip, and only then
    // is the stop awaited to its failure.
    auto toggle = model().toggleConnection(false);
    EXPECT_FALSE(model().connectSwitch().enabled) << "the switch waits for its stop";
    await(model().toggleConnection(true));
    await(std::move(toggle));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(connects, 0) << "a flip during the stop does nothing";
    // The list compares in order and must end with true, since the stop threw and the peer's
    // tunnel never left connected.
    EXPECT_EQ(moves, (QList<bool> { false, true }));
    EXPECT_EQ(alerts, QStringList { QStringLiteral("The tunnel did not stop in time.") });
    EXPECT_TRUE(model().connectSwitch().enabled);
}

} // namespace
} // namespace kelvra::test
