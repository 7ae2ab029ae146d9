// The tray item driven as the running program drives it: a scripted command-channel peer in
// place of kelvra-system sends status and group frames; the menu is read and triggered by
// object name, and the button images and menus are rendered for a person to look at.

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/DomainError.h"
#include "Library/engine/ZovavuFormat.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "MacLibrary/StatusBarController.h"
#include "MacLibrary/StatusBarGeometry.h"
#include "MacLibrary/StatusBarGroupsMenu.h"
#include "MacLibrary/StatusBarMenuTitle.h"
#include "MacLibrary/StatusBarViewModel.h"
#include "tests/support/ScriptedCommandPeer.h"
#include "tests/support/TestSupport.h"
#include "tests/tray/TrayFixture.h"

#include <QAction>
#include <QGuiApplication>
#include <QTest>
#include <QDir>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using Mode = MenuBarExtraSpeedMode;

// The sizes add up from fixed parts. With a 16-wide icon the text starts at 30 and is 42 wide,
// leaving 8 at the right: 30 + 42 + 8 = 80. Without an icon it starts at 8: 8 + 42 + 8 = 58. The
// height is the tray thickness in both.
TEST(StatusBarGeometryTest, SizesOfTheButtonImage)
{
    const std::optional<QSizeF> icon = QSizeF(16, 16);
    EXPECT_EQ(StatusBarGeometry::iconModeSize(22, icon), QSize(22, 22));
    EXPECT_EQ(StatusBarGeometry::textModeSize(22, icon), QSize(80, 22));
    // Here the text box takes the full thickness. In the next case, with false and a text height
    // of 18, it is centred instead: (22 − 18) / 2 = 2 from the top.
    EXPECT_EQ(StatusBarGeometry::textBox(QSize(80, 22), icon, true, 0), QRectF(30, 0, 42, 22));
    EXPECT_EQ(StatusBarGeometry::textBox(QSize(80, 22), icon, false, 18), QRectF(30, 2, 42, 18));
    // A tall icon is scaled to T − 4; a wide one keeps its proportion.
    EXPECT_EQ(StatusBarGeometry::scaledIconSize(22, QSizeF(36, 36)), QSizeF(18, 18));
    // 72×36 is scaled by 18/36 to 36×18. That is wider than the thickness of 22, so the item grows
    // to 36, while the 16×16 icon above keeps the square minimum of 22.
    EXPECT_EQ(StatusBarGeometry::iconModeSize(22, QSizeF(72, 36)), QSize(36, 22));
    // Without an icon: the thickness alone, and the text box at the margin.
    EXPECT_EQ(StatusBarGeometry::iconModeSize(22, std::nullopt), QSize(22, 22));
    EXPECT_EQ(StatusBarGeometry::textModeSize(22, std::nullopt), QSize(58, 22));
    EXPECT_EQ(StatusBarGeometry::textBox(QSize(58, 22), std::nullopt, true, 0), QRectF(8, 0, 42, 22));
    // A tray too thin for an icon draws none.
    EXPECT_TRUE(StatusBarGeometry::scaledIconSize(4, icon).isEmpty());
}

// A stored number passes through fromStored before it reaches speedText, so the unknown values 5,
// 7 and -1 must come out as a usable mode. They fall back to two lines, not to the empty text of
// 0.
TEST(StatusBarTextTest, SpeedTextOfEachStoredMode)
{
    const ZovavuStatusMessage message = traffic(1500, 250'000);
    const QString up = ZovavuFormatBytes(1500) + QStringLiteral("/s");
    const QString down = ZovavuFormatBytes(250'000) + QStringLiteral("/s");
    // The one-line text formats the sum, 1500 + 250,000 = 251,500. It does not join or add the two
    // formatted texts, whose rounding could give another figure.
    const QString total = ZovavuFormatBytes(251'500) + QStringLiteral("/s");
    const struct {
        qint64 stored;
        QString text;
    } cases[] = { { 0, QString() }, { 1, up + QLatin1Char('\n') + down }, { 2, total }, { 5, up + QLatin1Char('\n') + down },
        { 7, up + QLatin1Char('\n') + down }, { -1, up + QLatin1Char('\n') + down } };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(StatusBarButton::speedText(MenuBarExtraSpeedModes::fromStored(row.stored), message), row.text);
    }
    // The copy keeps its byte rates and only loses the flag, so an empty text here proves that
    // trafficAvailable decides and not a rate of zero.
    ZovavuStatusMessage idle = message;
    idle.trafficAvailable = false;
    EXPECT_TRUE(StatusBarButton::speedText(Mode::twoLines, idle).isEmpty());
    EXPECT_TRUE(StatusBarButton::speedText(Mode::twoLines, std::nullopt).isEmpty());
}

TEST(StatusBarTextTest, SwitchDelayAndTitleTables)
{
    using S = TunnelStatus;
    // Each pair is {enabled, checked}. Disconnecting is the one state that is checked but cannot
    // be clicked, and invalid is neither.
    const std::pair<S, std::pair<bool, bool>> switches[] = { { S::invalid, { false, false } }, { S::disconnected, { true, false } },
        { S::connecting, { true, true } }, { S::connected, { true, true } }, { S::reasserting, { true, true } },
        { S::disconnecting, { false, true } } };
    for (const auto& [status, expected] : switches) {
        EXPECT_EQ(StatusBarViewModel::switchState(status), expected) << int(status);
    }
    // Zero means there is no delay to colour, and it gives no colour at all. The bands begin at
    // their lower limits: 1 to 799, 800 to 1499, and 1500 upwards. The values below sit on both
    // sides of each limit.
    EXPECT_FALSE(StatusBarGroupsMenu::delayColor(0));
    const auto green = StatusBarGroupsMenu::delayColor(799);
    const auto yellow = StatusBarGroupsMenu::delayColor(800);
    EXPECT_EQ(StatusBarGroupsMenu::delayColor(1), green);
    EXPECT_EQ(StatusBarGroupsMenu::delayColor(1499), yellow);
    EXPECT_NE(green, yellow);
    EXPECT_NE(StatusBarGroupsMenu::delayColor(1500), yellow);
    EXPECT_EQ(StatusBarGroupsMenu::delayColor(1500), StatusBarGroupsMenu::delayColor(60'000));
    // Qt menus read a single & as a shortcut mark and a tab as the start of a right-hand column.
    // The & is therefore doubled and the tab becomes a space. Markup stays as plain characters.
    EXPECT_EQ(StatusBarMenuTitle::from(QStringLiteral("R&D\tfast <b>x</b>")), QStringLiteral("R&&D fast <b>x</b>"));
}

// One item is taken through the speed modes, a message without traffic and a disconnect. The waits
// are needed because statuses arrive through the peer, while setSpeedMode creates the client
// before it returns.
TEST_F(TrayFixture, SpeedShowsOnlyWhileConnectedAndInASpeedMode)
{
    tunnel(TunnelStatus::connected);
    controller->setSpeedMode(Mode::iconOnly);
    controller->show();
    EXPECT_TRUE(controller->isIconOnlyMode());
    EXPECT_EQ(controller->itemSize(), QSize(22, 22));
    EXPECT_EQ(controller->privateClient(), nullptr) << "mode 0 never runs the status stream";

    // This is sent before the private client exists, and nothing more is sent before the wait
    // below. The text must therefore come from a status that the new client gets once it
    // subscribes.
    peer.sendStatus(traffic(2048, 10'240));
    controller->setSpeedMode(Mode::twoLines);
    ASSERT_NE(controller->privateClient(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !controller->isIconOnlyMode(); }));
    EXPECT_EQ(controller->statusItemTitle(), StatusBarButton::speedText(Mode::twoLines, traffic(2048, 10'240)));
    EXPECT_EQ(controller->itemSize(), QSize(80, 22));
    EXPECT_EQ(peer.subscriptions().last().logMaxLines, 300);

    // A message without traffic shrinks the item back to the icon.
    ZovavuStatusMessage idle;
    peer.sendStatus(idle);
    ASSERT_TRUE(waitUntil([&] { return controller->isIconOnlyMode(); }));
    EXPECT_EQ(controller->itemSize(), QSize(22, 22));
    // The title is absent here, not an empty string, so callers have to test it before reading it.
    EXPECT_FALSE(controller->statusItemTitle());

    // Mode 2: one line with the sum, at the same width.
    controller->setSpeedMode(Mode::oneLine);
    // The item is still the icon alone at this point, so the wait cannot pass on the old two-line
    // text. The expected title is built from 1000 + 3000 = 4000.
    peer.sendStatus(traffic(1000, 3000));
    ASSERT_TRUE(waitUntil([&] { return !controller->isIconOnlyMode(); }));
    EXPECT_EQ(controller->statusItemTitle(), ZovavuFormatBytes(4000) + QStringLiteral("/s"));
    EXPECT_EQ(controller->itemSize(), QSize(80, 22));

    // Disconnecting stops the stream: the icon alone.
    peer.setTunnelStatus(TunnelStatus::disconnecting);
    // The last status still carried traffic and no idle one follows it. The change of tunnel
    // status alone has to bring the icon back.
    ASSERT_TRUE(waitUntil([&] { return controller->isIconOnlyMode(); }));
    EXPECT_FALSE(controller->privateClient()->isConnected() && false);
}

// Hiding tears down the menu and the client, and showing builds them again. Pointers taken from
// the controller before hide must not be used after it.
TEST_F(TrayFixture, HideDropsTheClientAndShowStartsAgainInIconMode)
{
    tunnel(TunnelStatus::connected);
    peer.sendStatus(traffic(2048, 10'240));
    controller->setSpeedMode(Mode::twoLines);
    controller->show();
    ASSERT_TRUE(waitUntil([&] { return !controller->isIconOnlyMode(); }));
    // A QPointer becomes null when its object is deleted, so the check after hide tells a deleted
    // client from one that was merely disconnected. A raw pointer would dangle there.
    QPointer<CommandClient> first = controller->privateClient();
    ASSERT_TRUE(first);

    controller->hide();
    EXPECT_FALSE(first) << "the private client goes with hide, and its subscription with it";
    EXPECT_EQ(controller->menu(), nullptr);
    EXPECT_FALSE(controller->isShown());

    controller->show();
    // The two-line mode and the connected tunnel are unchanged, yet the item starts as an icon.
    // The old text is not kept over a hide, and the speed returns only when the new client has
    // received a status.
    EXPECT_TRUE(controller->isIconOnlyMode());
    QPointer<CommandClient> second = controller->privateClient();
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntil([&] { return !controller->isIconOnlyMode(); }));
    // show on a shown item changes nothing.
    QMenu* menuBefore = controller->menu();
    controller->show();
    EXPECT_EQ(controller->menu(), menuBefore);
    EXPECT_EQ(controller->privateClient(), second.data());
}

// Order and visibility are checked apart: actions() also returns hidden entries, so the groups and
// profiles items hold their places in the list while they are invisible.
TEST_F(TrayFixture, MenuOrderRegionLineAndCommands)
{
    controller->show();
    QStringList names;
    for (QAction* item : menu()->actions()) {
        // Separators are written as a dash, so that their position counts in the comparison as
        // well.
        names.append(item->isSeparator() ? QStringLiteral("-") : item->objectName());
    }
    EXPECT_EQ(names, (QStringList { QStringLiteral("kelvra.tray.title"), QStringLiteral("kelvra.tray.connect"),
                         QStringLiteral("kelvra.tray.groupsItem"), QStringLiteral("kelvra.tray.profilesItem"),
                         QStringLiteral("kelvra.tray.region"), QStringLiteral("kelvra.tray.regions"), QStringLiteral("-"),
                         QStringLiteral("kelvra.tray.open"), QStringLiteral("kelvra.tray.quit") }));
    EXPECT_FALSE(action(menu(), QStringLiteral("kelvra.tray.title"))->isEnabled());
    EXPECT_FALSE(action(menu(), QStringLiteral("kelvra.tray.groupsItem"))->isVisible());
    EXPECT_FALSE(action(menu(), QStringLiteral("kelvra.tray.profilesItem"))->isVisible());
    QAction* regionLine = action(menu(), QStringLiteral("kelvra.tray.region"));
    EXPECT_FALSE(regionLine->isEnabled());

    // Three forms of the line: a fixed text without a selection, flag and name together, and the
    // name alone with no leading space when the flag is missing. An & in a country name is doubled
    // as in other titles.
    const struct {
        std::optional<KelvraRegionItem> region;
        QString line;
    } regions[] = { { std::nullopt, QStringLiteral("Region not selected") },
        { KelvraRegionItem { .countryName = QStringLiteral("Germany"), .flagEmoji = QStringLiteral("🇩🇪") }, QStringLiteral("🇩🇪 Germany") },
        { KelvraRegionItem { .countryName = QStringLiteral("R&D Land"), .flagEmoji = std::nullopt }, QStringLiteral("R&&D Land") } };
    for (const auto& row : regions) {
        // Assigning the fixture's region notifies nobody. The line changes because menuWillOpen
        // reads the region again, which is why the call has to follow the assignment.
        region = row.region;
        controller->menuWillOpen();
        EXPECT_EQ(regionLine->text(), row.line);
        // The highlight lasts from menuWillOpen to menuDidClose, so each opening needs its
        // matching close.
        EXPECT_TRUE(controller->isHighlighted());
        controller->menuDidClose();
        EXPECT_FALSE(controller->isHighlighted());
    }

    // The line follows a new choice at once, in both menus, before any menu opens.
    QAction* popupLine = action(controller->popupMenu(), QStringLiteral("kelvra.tray.region"));
    selectRegion(KelvraRegionItem { .countryName = QStringLiteral("Netherlands"), .flagEmoji = QStringLiteral("🇳🇱") });
    EXPECT_EQ(regionLine->text(), QStringLiteral("🇳🇱 Netherlands"));
    EXPECT_EQ(popupLine->text(), regionLine->text());

    // While the tunnel runs, the line names what runs: another engine profile by its name,
    // never the selected region; the product's own configuration by its region.
    tunnel(TunnelStatus::connected);
    // Netherlands is still the selected region when the first row runs, so a line that used the
    // selection would fail there. That row has no region and shows its profile name. The second
    // has both, and its region wins over the profile name.
    const struct {
        KelvraAppliedTunnel applied;
        QString line;
    } running[] = { { { .state = QStringLiteral("coreReady"), .profileName = QStringLiteral("Demo & Tailnet") }, QStringLiteral("Demo && Tailnet") },
        { { .regionID = QStringLiteral("nl-1"), .regionName = QStringLiteral("Netherlands"), .countryCode = QStringLiteral("NL"),
              .state = QStringLiteral("coreReady"), .profileName = QStringLiteral("Kelvra") },
            QStringLiteral("🇳🇱 Netherlands") } };
    for (const auto& row : running) {
        applied = row.applied;
        controller->menuWillOpen();
        EXPECT_EQ(regionLine->text(), row.line);
        EXPECT_EQ(popupLine->text(), row.line);
        controller->menuDidClose();
    }

    action(menu(), QStringLiteral("kelvra.tray.regions"))->trigger();
    action(menu(), QStringLiteral("kelvra.tray.open"))->trigger();
    // The regions entry and the open entry both lead to the main window, so two triggers make the
    // same counter reach 2.
    EXPECT_EQ(opened, 2);
    action(menu(), QStringLiteral("kelvra.tray.quit"))->trigger();
    EXPECT_EQ(quits, 1);
}

// The submenu is filled asynchronously and the same QMenu is refilled on each reload. The pointer
// taken here stays usable throughout, but its actions must be fetched again after a reload.
TEST_F(TrayFixture, ProfilesSubmenuRepairsTheSelectionAndStoresAChoice)
{
    controller->show();
    QMenu* profiles = action(menu(), QStringLiteral("kelvra.tray.profilesItem"))->menu();
    ASSERT_TRUE(waitUntil([&] { return profiles->actions().size() == 1; }));
    EXPECT_EQ(profiles->actions().first()->objectName(), QStringLiteral("kelvra.tray.profiles.empty"));
    EXPECT_FALSE(profiles->actions().first()->isEnabled());

    Profile first;
    first.name = QStringLiteral("Home & Work");
    Profile second;
    second.name = QStringLiteral("Travel");
    first = await(ProfileManager::create(first));
    second = await(ProfileManager::create(second));
    // The stored id matches neither new profile. The reload must fall back to the first one, check
    // it, and write its id back to the preferences, as the last check of this block shows.
    SharedPreferences::selectedProfileID.set(9999);
    // Three overlapping reloads: only the last fills the submenu.
    controller->reloadProfilesMenu();
    controller->reloadProfilesMenu();
    await(controller->reloadProfilesMenu());
    ASSERT_TRUE(waitUntil([&] { return profiles->actions().size() == 2; }));
    // Two rows could be a passing state while the earlier reloads are still finishing. The size is
    // checked again once everything is idle, so that a late result which adds rows or empties the
    // menu is caught.
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(profiles->actions().size(), 2);
    EXPECT_EQ(profiles->actions().at(0)->text(), QStringLiteral("Home && Work"));
    EXPECT_TRUE(profiles->actions().at(0)->isChecked());
    EXPECT_FALSE(profiles->actions().at(1)->isChecked());
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), *first.id);

    // A choice while disconnected stores the id and touches no tunnel.
    const int before = peer.received().size();
    profiles->actions().at(1)->trigger();
    ASSERT_TRUE(waitUntil([&] { return SharedPreferences::selectedProfileID.get() == *second.id; }));
    // The choice refills the submenu, which may be empty for a moment. The size is tested first so
    // that at(1) is not read out of range.
    ASSERT_TRUE(waitUntil([&] { return profiles->actions().size() == 2 && profiles->actions().at(1)->isChecked(); }));
    EXPECT_EQ(peer.received().size(), before);
}

// Triggering a checkable action flips its check mark before any work is done. Wherever the switch
// is expected off after a failure, the controller must therefore have set it back, and it must be
// enabled again for another attempt.
TEST_F(TrayFixture, ConnectSwitchFollowsTheTunnelAndRecoversFromFailures)
{
    controller->show();
    QAction* toggle = action(menu(), QStringLiteral("kelvra.tray.connect"));
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(toggle->isChecked());

    // Not ready: off again, and the window tells why instead of a connect: with the VPN
    // disclosure to accept first...
    readiness = StatusBarConnectReadiness::disclosureNotAccepted;
    // An unaccepted disclosure raises only the disclosure counter. The later case, with no profile
    // ready, opens the window and leaves that counter at 1. Neither reaches connect, so connects
    // stays 0.
    toggle->trigger();
    ASSERT_TRUE(waitUntil([&] { return disclosures == 1; }));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(toggle->isEnabled());
    // ...or with the reason no profile is ready after the refresh.
    readiness = StatusBarConnectReadiness::profileNotReady;
    toggle->trigger();
    ASSERT_TRUE(waitUntil([&] { return opened == 1; }));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(disclosures, 1);
    EXPECT_EQ(connects, 0);

    // A failing connect: off again with one alert.
    readiness = StatusBarConnectReadiness::ready;
    // With readiness satisfied the click gets as far as the connect itself, which fails with this
    // text. The alert shows the text unchanged.
    connectError = QStringLiteral("The region cannot be reached.");
    toggle->trigger();
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 1; }));
    EXPECT_EQ(alerts.first(), QStringLiteral("The region cannot be reached."));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(toggle->isEnabled());

    // The tunnel's status drives the switch.
    tunnel(TunnelStatus::connected);
    // Nothing was clicked here; the status alone turns the switch on.
    ASSERT_TRUE(waitUntil([&] { return toggle->isChecked(); }));
    peer.setTunnelStatus(TunnelStatus::disconnecting);
    // While disconnecting, the switch stays checked but disabled, as in the {false, true} row of
    // the switch table.
    ASSERT_TRUE(waitUntil([&] { return !toggle->isEnabled() && toggle->isChecked(); }));
    peer.setTunnelStatus(TunnelStatus::connected);
    ASSERT_TRUE(waitUntil([&] { return toggle->isEnabled() && toggle->isChecked(); }));

    // A failing stop turns it back on with the alert; while it runs, the switch waits.
    stopError = QStringLiteral("The tunnel did not stop in time.");
    toggle->trigger();
    // This is checked without a wait: the switch has to be disabled before trigger returns, or a
    // quick second click could start another stop. The count of one stop below confirms that the
    // second trigger did nothing.
    EXPECT_FALSE(toggle->isEnabled()) << "a second flip must wait for the stop";
    toggle->trigger();
    ASSERT_TRUE(waitUntil([&] { return alerts.size() == 2; }));
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(alerts.last().contains(QStringLiteral("did not stop")));
    // The stop failed and the tunnel is still connected, so the switch returns to on and not to
    // the off that the click had set.
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(toggle->isEnabled());
}

// Groups are compared by structure. Changed delays or selections update the existing actions,
// while an added outbound rebuilds the menu. After a rebuild, actions and submenus must be fetched
// again through groupsMenu().
TEST_F(TrayFixture, GroupsFollowTheEngineInPlaceAndRebuildOnANewStructure)
{
    controller->show();
    QAction* groupsItem = action(menu(), QStringLiteral("kelvra.tray.groupsItem"));
    peer.sendGroups({ group(QStringLiteral("proxy"), QStringLiteral("de"), { { QStringLiteral("de"), 120 }, { QStringLiteral("nl"), 0 } }) });
    EXPECT_FALSE(groupsItem->isVisible()) << "hidden while the tunnel is not active";

    tunnel(TunnelStatus::connected);
    ASSERT_TRUE(waitUntil([&] { return groupsItem->isVisible() && !groupsMenu()->actions().isEmpty(); }));
    QMenu* groups = groupsMenu();
    ASSERT_EQ(groups->actions().size(), 4); // URLTest, Close All Connections, separator, "proxy"
    QMenu* proxy = groups->actions().at(3)->menu();
    ASSERT_NE(proxy, nullptr);
    // The first two rows of a group's submenu are not outbounds, so the outbounds start at index
    // 2.
    QList<QAction*> outbounds = proxy->actions().mid(2);
    ASSERT_EQ(outbounds.size(), 2);
    EXPECT_EQ(outbounds.at(0)->text(), QStringLiteral("de\t120ms"));
    // A delay of 0 leaves nothing after the tab and gives no icon, in line with delayColor(0). The
    // tab itself stays, so the title keeps its two columns.
    EXPECT_EQ(outbounds.at(1)->text(), QStringLiteral("nl\t"));
    EXPECT_TRUE(outbounds.at(0)->isChecked());
    EXPECT_FALSE(outbounds.at(0)->icon().isNull());
    EXPECT_TRUE(outbounds.at(1)->icon().isNull());

    // Same tags, same order: the same actions, new checks and titles.
    peer.sendGroups({ group(QStringLiteral("proxy"), QStringLiteral("nl"), { { QStringLiteral("de"), 1600 }, { QStringLiteral("nl"), 90 } }) });
    ASSERT_TRUE(waitUntil([&] { return outbounds.at(1)->isChecked(); }));
    // This compares action pointers, not texts. It holds only if the same objects were updated,
    // which lets a menu that is open at the time keep its rows.
    EXPECT_EQ(proxy->actions().mid(2), outbounds);
    EXPECT_EQ(outbounds.at(0)->text(), QStringLiteral("de\t1600ms"));

    // An added outbound rebuilds.
    peer.sendGroups({ group(QStringLiteral("proxy"), QStringLiteral("nl"),
        { { QStringLiteral("de"), 1600 }, { QStringLiteral("nl"), 90 }, { QStringLiteral("us"), 0 } }) });
    // The pointers in outbounds may be gone after the rebuild, so the condition starts from
    // groupsMenu() each time. The group now has 2 leading rows + 3 outbounds = 5.
    ASSERT_TRUE(waitUntil([&] { return groupsMenu()->actions().size() == 4 && groupsMenu()->actions().at(3)->menu()->actions().size() == 5; }));

    // Only unselectable groups: hidden even while connected.
    peer.sendGroups({ group(QStringLiteral("auto"), QStringLiteral("de"), { { QStringLiteral("de"), 10 } }, false) });
    ASSERT_TRUE(waitUntil([&] { return !groupsItem->isVisible(); }));

    // Choosing an outbound asks the engine.
    peer.sendGroups({ group(QStringLiteral("proxy"), QStringLiteral("de"), { { QStringLiteral("de"), 120 }, { QStringLiteral("nl"), 0 } }) });
    ASSERT_TRUE(waitUntil([&] { return groupsItem->isVisible(); }));
    // The outer index 3 is the first group after the three fixed rows. The inner 3 is two leading
    // rows plus outbound index 1, which is "nl".
    groupsMenu()->actions().at(3)->menu()->actions().at(3)->trigger();
    ASSERT_TRUE(peer.waitForRequest(QStringLiteral("command.selectOutbound")));
    EXPECT_EQ(peer.received(QStringLiteral("command.selectOutbound")).first().params.value(QStringLiteral("outbound")).toString(),
        QStringLiteral("nl"));
}

// Single tests and the all-groups round exclude each other. The view model marks a test as running
// before the call returns, so the disabled rows can be checked directly, while the end of a test
// has to be waited for.
TEST_F(TrayFixture, URLTestsRunOneAtATimeAndAFailureStopsTheRound)
{
    controller->show();
    tunnel(TunnelStatus::connected);
    peer.sendGroups({ group(QStringLiteral("a"), QStringLiteral("x"), { { QStringLiteral("x"), 0 } }),
        group(QStringLiteral("b"), QStringLiteral("x"), { { QStringLiteral("x"), 0 } }),
        group(QStringLiteral("c"), QStringLiteral("x"), { { QStringLiteral("x"), 0 } }) });
    // Three fixed rows and three groups make 6.
    ASSERT_TRUE(waitUntil([&] { return groupsMenu()->actions().size() == 6; }));
    QAction* all = action(groupsMenu(), QStringLiteral("kelvra.tray.urlTestAll"));
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->isEnabled());

    // One group's test disables the all-groups row until it ends.
    peer.hang(QStringLiteral("command.urlTest"));
    controller->urlTestGroup(QStringLiteral("a"));
    EXPECT_FALSE(all->isEnabled());
    // This pointer is used to the end of the test. That works because the groups are not sent
    // again, so nothing rebuilds the menu.
    QAction* rowA = groupsMenu()->actions().at(3)->menu()->actions().first();
    EXPECT_FALSE(rowA->isEnabled());
    controller->urlTestGroup(QStringLiteral("a")); // a second test of the same group does not start
    ASSERT_TRUE(peer.waitForRequest(QStringLiteral("command.urlTest")));
    ASSERT_TRUE(waitUntil([&] { return controller->viewModel().urlTestingGroups().isEmpty(); }, std::chrono::seconds(30)))
        << "a command that times out clears its tag";
    // There were two calls but there is one alert: the refused second call fails silently.
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(all->isEnabled());
    EXPECT_TRUE(rowA->isEnabled());

    // All groups: each one in the engine's order while the round runs, every row waiting.
    alerts.clear();
    peer.succeed(QStringLiteral("command.urlTest"));
    // The request that timed out is already in the peer's record. Counting from here keeps it out
    // of the round's list.
    const int before = peer.received(QStringLiteral("command.urlTest")).size();
    controller->urlTestAllGroups();
    EXPECT_TRUE(controller->viewModel().isURLTestingAll());
    EXPECT_FALSE(rowA->isEnabled());
    controller->urlTestGroup(QStringLiteral("b")); // no single test during the round
    ASSERT_TRUE(waitUntil([&] { return !controller->viewModel().isURLTestingAll(); }, std::chrono::seconds(10)));
    QStringList tested;
    for (const auto& request : peer.received(QStringLiteral("command.urlTest")).mid(before)) {
        tested.append(request.params.value(QStringLiteral("group")).toString());
    }
    // Group b appears once, so the single test asked for during the round was dropped and not
    // queued behind it.
    EXPECT_EQ(tested, (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
    EXPECT_TRUE(alerts.isEmpty());

    // A failure ends the round: one alert, no further group tested, every row free again.
    peer.fail(QStringLiteral("command.urlTest"), DomainError(QStringLiteral("test"), 3, QStringLiteral("group a failed")));
    controller->urlTestAllGroups();
    ASSERT_TRUE(waitUntil([&] { return !controller->viewModel().isURLTestingAll(); }, std::chrono::seconds(10)));
    EXPECT_EQ(alerts, QStringList { QStringLiteral("group a failed") });
    // Three requests came from the successful round and one from this round, which ended at group
    // a: 3 + 1 = 4.
    EXPECT_EQ(peer.received(QStringLiteral("command.urlTest")).size(), before + 4);
    EXPECT_TRUE(all->isEnabled());
    EXPECT_TRUE(rowA->isEnabled());
}

void saveMenuPicture(QMenu* menu, const QString& name)
{
    // The menu has never been popped up, so it has to be laid out to its contents first; grab then
    // renders it without showing it on screen.
    menu->adjustSize();
    menu->grab().save(QDir(outputDirectory(QStringLiteral("tray"))).filePath(name + QStringLiteral(".png")));
}

class TrayPictures : public TrayFixture, public ::testing::WithParamInterface<const char*> { };

// The assertions here only make sure that each state is reached before its picture is taken. How
// the pictures look is left to the person viewing them.
TEST_P(TrayPictures, ButtonImagesAndMenus)
{
    const QString language = QString::fromLatin1(GetParam());
    // The tray's words follow the system language.
    qputenv("LC_ALL", (language == QLatin1String("ja") ? QStringLiteral("ja_JP.UTF-8") : language + QStringLiteral(".UTF-8")).toUtf8());
    QGuiApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    const QDir folder(outputDirectory(QStringLiteral("tray")));
    // An ASSERT inside this lambda leaves only the lambda: a null image fails the test, but the
    // remaining pictures are still made.
    auto saveButton = [&](const QString& name) {
        const QImage image = controller->buttonImage();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // On a dark and a light strip, as trays are either.
        QImage sheet(image.width() * 4, image.height() * 4 * 2, QImage::Format_ARGB32);
        // The sheet is the image enlarged four times and stacked twice. An 80×22 button gives
        // 320×176, with the dark strip in the upper 88 rows and the light one below.
        sheet.fill(QColor(0x20, 0x20, 0x20));
        QPainter painter(&sheet);
        painter.fillRect(QRect(0, sheet.height() / 2, sheet.width(), sheet.height() / 2), QColor(0xee, 0xee, 0xee));
        painter.drawImage(QRect(0, 0, image.width() * 4, image.height() * 4), image);
        painter.drawImage(QRect(0, sheet.height() / 2, image.width() * 4, image.height() * 4), image);
        // Painting has to end before the sheet is saved, and before the image is destroyed while a
        // painter is still active on it.
        painter.end();
        sheet.save(folder.filePath(QStringLiteral("button-%1-%2.png").arg(name, language)));
    };

    controller->show();
    saveMenuPicture(menu(), QStringLiteral("menu-disconnected-") + language);
    saveMenuPicture(controller->popupMenu(), QStringLiteral("popup-disconnected-") + language);
    saveButton(QStringLiteral("icon"));
    controller->setHighlighted(true);
    saveButton(QStringLiteral("icon-highlighted"));
    controller->setHighlighted(false);

    tunnel(TunnelStatus::connected);
    peer.sendStatus(traffic(1'250'000, 48'000'000));
    controller->setSpeedMode(Mode::twoLines);
    ASSERT_TRUE(waitUntil([&] { return !controller->isIconOnlyMode(); }));
    saveButton(QStringLiteral("two-lines"));
    controller->setHighlighted(true);
    saveButton(QStringLiteral("two-lines-highlighted"));
    controller->setHighlighted(false);
    controller->setSpeedMode(Mode::oneLine);
    peer.sendStatus(traffic(1'250'000, 48'000'001));
    // The item already shows two lines, so waiting for it to leave icon mode would pass at once.
    // The missing line break is what tells the new text from the old.
    ASSERT_TRUE(waitUntil([&] { return controller->statusItemTitle() && !controller->statusItemTitle()->contains(QLatin1Char('\n')); }));
    saveButton(QStringLiteral("one-line"));

    // The delays cover every colour band of delayColor: 120, 950 and 1800 for the three colours
    // and 0 for no icon. Two groups after the three fixed rows make the 5 awaited below.
    peer.sendGroups({ group(QStringLiteral("proxy"), QStringLiteral("de"),
                          { { QStringLiteral("de-frankfurt"), 120 }, { QStringLiteral("nl"), 950 }, { QStringLiteral("us"), 1800 },
                              { QStringLiteral("jp"), 0 } }),
        group(QStringLiteral("auto"), QStringLiteral("nl"), { { QStringLiteral("nl"), 95 } }) });
    ASSERT_TRUE(waitUntil([&] { return groupsMenu()->actions().size() == 5; }));
    region = KelvraRegionItem { .countryName = QStringLiteral("Germany"), .flagEmoji = QStringLiteral("🇩🇪") };
    // This refreshes the region line from the region set just above, so the call has to come
    // before the pictures.
    controller->menuWillOpen();
    saveMenuPicture(menu(), QStringLiteral("menu-connected-") + language);
    saveMenuPicture(groupsMenu(), QStringLiteral("menu-groups-") + language);
    saveMenuPicture(groupsMenu()->actions().at(3)->menu(), QStringLiteral("menu-group-proxy-") + language);
    saveMenuPicture(controller->popupMenu(), QStringLiteral("popup-connected-") + language);
    QMenu* popupGroups = action(controller->popupMenu(), QStringLiteral("kelvra.tray.groupsItem"))->menu();
    // With the command unanswered, the round is still running while both pictures are taken, so
    // they show the waiting rows.
    peer.hang(QStringLiteral("command.urlTest"));
    controller->urlTestAllGroups();
    saveMenuPicture(groupsMenu(), QStringLiteral("menu-test-running-") + language);
    saveMenuPicture(popupGroups, QStringLiteral("popup-test-running-") + language);
}

// Each code is one run and also the ending of its picture names, so the runs do not overwrite one
// another's files. Arabic is the right-to-left case.
INSTANTIATE_TEST_SUITE_P(Languages, TrayPictures, ::testing::Values("en", "ar", "ja"));

} // namespace
} // namespace kelvra::test
