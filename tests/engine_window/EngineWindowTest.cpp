// The engine window offscreen against the scripted command-channel peer: the sidebar in each
// state of the tunnel, the page routing, the settings requests, the dashboard-cards sheet.

#include "ApplicationLibrary/engine/ConnectionListView.h"
#include "ApplicationLibrary/engine/ConnectionListViewModel.h"
#include "ApplicationLibrary/engine/LogView.h"
#include "ApplicationLibrary/engine/LogViewModel.h"
#include "ApplicationLibrary/engine/NavigationPageContent.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "MacLibrary/MainViewModel.h"
#include "MacLibrary/SidebarView.h"
#include "tests/engine_window/EngineWindowTestSupport.h"
#include "tests/support/QStringPrinting.h"

#include <QCoroTask>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvra::test {
namespace {

// The rows without a connected tunnel, with or without a profile: no section and no rows for
// groups or connections.
const QStringList kFlatRows { QStringLiteral("Dashboard"), QStringLiteral("Logs"), QStringLiteral("Tools"), QStringLiteral("Settings") };

// The rows while connected. "Dashboard" is here the heading of the section and "Overview" the
// dashboard page itself, so there is one row more than the sidebar has pages: seven rows for six
// pages when groups are shown.
QStringList sectionRows(bool groups)
{
    QStringList rows { QStringLiteral("Dashboard"), QStringLiteral("Overview") };
    if (groups) {
        rows.append(QStringLiteral("Groups"));
    }
    rows += { QStringLiteral("Connections"), QStringLiteral("Logs"), QStringLiteral("Tools"), QStringLiteral("Settings") };
    return rows;
}

// One group with two members; the second has a delay of 0, beside a measured one of 84.
QList<ZovavuOutboundGroup> someGroups()
{
    return { engineGroup(QStringLiteral("proxy"), QStringLiteral("fra-1"), { member(QStringLiteral("fra-1"), 84), member(QStringLiteral("ams-2"), 0) }) };
}

// Returns when the peer has seen the subscription, so groups scripted earlier are on their way. A
// failed wait ends this helper and not the calling test.
void connectClient(WindowFixture& fixture)
{
    fixture.environments.connectCommandClient();
    ASSERT_TRUE(fixture.peer.waitForSubscribers(1));
}

TEST(SidebarTest, RowsWithoutProfileAndWhileDisconnected)
{
    WindowFixture fixture;
    MainView& view = fixture.open();
    EXPECT_EQ(view.sidebar().content(), SidebarView::Content::plain);
    EXPECT_EQ(sidebarTexts(view), kFlatRows);

    // Chosen before the profile loads, to check below that rebuilding the rows keeps the
    // selection.
    view.sidebar().choose(NavigationPage::logs);
    ASSERT_TRUE(settle([&] { return view.model().selection() == NavigationPage::logs; }));

    fixture.loadProfile(TunnelStatus::disconnected);
    ASSERT_TRUE(settle([&] { return view.sidebar().content() == SidebarView::Content::profile; }));
    EXPECT_EQ(sidebarTexts(view), kFlatRows);
    EXPECT_EQ(view.sidebar().localSelection(), NavigationPage::logs);
}

TEST(SidebarTest, OnlyProgressWhileTheConfigurationLoads)
{
    WindowFixture fixture;
    MainView& view = fixture.open();
    QCoro::waitFor(ExtensionProfile::install());
    fixture.peer.setTunnelStatus(TunnelStatus::connected);
    // Set after the status but before the reload, so the request sent by `reload` is the one that
    // gets no answer.
    fixture.peer.hang(QStringLiteral("tunnel.status"));
    fixture.environments.reload();
    // Checked without waiting: loading has to begin within `reload` itself, or the sidebar would
    // briefly show the old rows.
    ASSERT_TRUE(fixture.environments.extensionProfileLoading());
    EXPECT_EQ(view.sidebar().content(), SidebarView::Content::loading);
    EXPECT_TRUE(view.sidebar().progress()->isVisible());
    EXPECT_FALSE(view.sidebar().list()->isVisible());
    // The host that never answers times the status out; the list follows what was loaded.
    ASSERT_TRUE(settle([&] { return !fixture.environments.extensionProfileLoading(); }, 8000));
    EXPECT_TRUE(view.sidebar().list()->isVisible());
}

TEST(SidebarTest, ConnectedShowsTheDashboardSectionWithGroupsWhenReported)
{
    WindowFixture fixture;
    fixture.loadProfile(TunnelStatus::connected);
    MainView& view = fixture.open();
    // The tunnel is connected but no client has reported groups yet, so the row is missing.
    EXPECT_EQ(sidebarTexts(view), sectionRows(false));

    fixture.peer.sendGroups(someGroups());
    connectClient(fixture);
    ASSERT_TRUE(settle([&] { return sidebarTexts(view) == sectionRows(true); }));
    EXPECT_EQ(view.sidebar().pages(), (QList<NavigationPage> { NavigationPage::dashboard, NavigationPage::groups,
                                          NavigationPage::connections, NavigationPage::logs, NavigationPage::tools,
                                          NavigationPage::settings }));

    // Groups selected, then the engine reports none: back to the dashboard.
    view.sidebar().choose(NavigationPage::groups);
    // Waits until the choice has reached the model; groups withdrawn earlier would find another
    // page selected and the fallback would not be tested.
    ASSERT_TRUE(settle([&] { return view.model().selection() == NavigationPage::groups; }));
    fixture.peer.sendGroups({});
    ASSERT_TRUE(settle([&] { return view.model().selection() == NavigationPage::dashboard; }));
    EXPECT_EQ(view.sidebar().localSelection(), NavigationPage::dashboard);
    EXPECT_EQ(sidebarTexts(view), sectionRows(false));
}

TEST(SidebarTest, ScreenshotModeOffersGroupsWithoutGroups)
{
    // Set before the window is made and reset at the end, as the flag is shared by all tests of
    // the process. No groups are sent and no client is connected here, so the row comes from the
    // mode alone.
    Variant::screenshotMode = true;
    WindowFixture fixture;
    fixture.loadProfile(TunnelStatus::connected);
    MainView& view = fixture.open();
    EXPECT_EQ(sidebarTexts(view), sectionRows(true));
    Variant::screenshotMode = false;
}

TEST(SidebarTest, ADisconnectLeavesConnectionsForTheDashboard)
{
    WindowFixture fixture;
    fixture.loadProfile(TunnelStatus::connected);
    MainView& view = fixture.open();
    view.sidebar().choose(NavigationPage::connections);
    ASSERT_TRUE(settle([&] { return view.model().selection() == NavigationPage::connections; }));
    // The detail column follows the selection later, so the page is awaited too. The disconnect
    // then hits a page that is really open.
    ASSERT_TRUE(settle([&] { return qobject_cast<ConnectionListView*>(view.detail()->root()) != nullptr; }));

    fixture.peer.setTunnelStatus(TunnelStatus::disconnected);
    ASSERT_TRUE(settle([&] { return view.model().selection() == NavigationPage::dashboard; }));
    EXPECT_EQ(sidebarTexts(view), kFlatRows);
    EXPECT_EQ(view.sidebar().list()->currentItem()->text(), QStringLiteral("Dashboard"));
}

TEST(SidebarTest, TheSettingsCommandMovesTheHighlightAndToolsCarriesItsBadge)
{
    WindowFixture fixture;
    MainView& view = fixture.open();
    // Emitted on the environments, the way a menu command reaches the window without going through
    // the sidebar.
    Q_EMIT fixture.environments.openSettings();
    ASSERT_TRUE(settle([&] { return view.model().selection() == NavigationPage::settings; }));
    EXPECT_EQ(view.sidebar().list()->currentItem()->text(), QStringLiteral("Settings"));

    // Looks the row up by the page stored in it, since its position changes with the tunnel's
    // state. A missing row gives -1, which cannot be mistaken for 0, a row without a badge.
    const auto toolsBadge = [&] {
        QListWidget* list = view.sidebar().list();
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->data(SidebarView::pageRole).toInt() == int(NavigationPage::tools)) {
                return list->item(row)->data(SidebarView::badgeRole).toInt();
            }
        }
        return -1;
    };
    EXPECT_EQ(toolsBadge(), 0);
    fixture.environments.setToolsBadgeCount(3);
    EXPECT_EQ(toolsBadge(), 3);
    fixture.environments.setToolsBadgeCount(0);
    EXPECT_EQ(toolsBadge(), 0);
    // No other row ever carries one.
    fixture.environments.setToolsBadgeCount(2);
    QListWidget* list = view.sidebar().list();
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(SidebarView::pageRole).toInt() != int(NavigationPage::tools)) {
            EXPECT_EQ(list->item(row)->data(SidebarView::badgeRole).toInt(), 0) << row;
        }
    }
}

TEST(EngineWindowTest, SelectingLogsConnectsTheSharedClientEveryTime)
{
    WindowFixture fixture;
    fixture.loadProfile(TunnelStatus::connected);
    MainView& view = fixture.open();
    CommandClient* client = fixture.environments.commandClient();
    // Loading a connected profile does not connect the shared client, so the connection seen below
    // comes from selecting the logs.
    ASSERT_FALSE(client->isConnected());
    // The second round shows that the page connects again after a disconnect, not just the first
    // time it is opened.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        view.model().setSelection(NavigationPage::logs);
        ASSERT_TRUE(settle([&] { return client->isConnected(); }));
        client->disconnect();
        view.model().setSelection(NavigationPage::tools);
        // The condition is never true, so this simply runs events for 50 ms. There is no change to
        // wait for: the client has to stay disconnected on a page that does not need it, and an
        // unwanted connection gets time to show.
        settle([] { return false; }, 50);
        EXPECT_FALSE(client->isConnected());
    }
}

TEST(EngineWindowTest, SettingsRequestsLandOnTheSettingsStack)
{
    WindowFixture fixture;
    MainView& view = fixture.open();
    // The expected stack for a request: exactly one page on top of the root.
    const auto path = [](SettingsPage page) { return QVariantList { QVariant::fromValue(page) }; };

    // A page asked for while the dashboard shows: the settings open at exactly that page.
    Q_EMIT fixture.notifications.navigateToSettingsPage(SettingsPage::remoteControl);
    ASSERT_TRUE(settle([&] { return view.model().selection() == NavigationPage::settings; }));
    ASSERT_TRUE(settle([&] { return view.settingsNavigationPath() == path(SettingsPage::remoteControl); }));
    // Asked again while the settings show: the stack is replaced.
    Q_EMIT fixture.notifications.navigateToSettingsPage(SettingsPage::app);
    ASSERT_TRUE(settle([&] { return view.settingsNavigationPath() == path(SettingsPage::app); }));
    // The Settings command while the settings show keeps the stack where it is.
    Q_EMIT fixture.environments.openSettings();
    // Nothing should change, so there is no state to wait for; the pause gives a wrong reset the
    // time to happen before the stack is compared.
    settle([] { return false; }, 50);
    EXPECT_EQ(view.settingsNavigationPath(), path(SettingsPage::app));
    // Another page resets it; the Settings command then opens the root.
    view.model().setSelection(NavigationPage::logs);
    // Waited for before the next command, so that an empty stack at the end is the result of
    // leaving the settings and not of opening them.
    ASSERT_TRUE(settle([&] { return view.settingsNavigationPath().isEmpty(); }));
    Q_EMIT fixture.environments.openSettings();
    ASSERT_TRUE(settle([&] { return view.model().selection() == NavigationPage::settings; }));
    settle([] { return false; }, 50);
    EXPECT_TRUE(view.settingsNavigationPath().isEmpty());
}

TEST(EngineWindowTest, DashboardItemsOnlyOnTheDashboardAndEachSheetRaisesTheVersion)
{
    WindowFixture fixture;
    MainView& view = fixture.open();
    // Looked up at each use: the button leaves the toolbar on other pages and is made available
    // again on return, so a stored pointer could point to a deleted one.
    const auto itemsButton = [&] { return view.toolbar()->findChild<QToolButton*>(QStringLiteral("engine.toolbar.dashboardItems")); };
    ASSERT_NE(itemsButton(), nullptr);
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(settle([&] { return itemsButton() != nullptr; }));
        itemsButton()->click();
        ASSERT_TRUE(settle([&] { return view.cardManagementSheet() && view.cardManagementSheet()->isVisible(); }));
        EXPECT_GE(view.cardManagementSheet()->minimumSizeHint().width(), 400);
        // Closed without a change, the version still moves.
        view.cardManagementSheet()->reject();
        // Equal to the round, so closing a sheet raises the version by exactly one: 1 after the
        // first and 2 after the second.
        ASSERT_TRUE(settle([&] { return view.cardConfigurationVersion() == round; }));
    }
    view.model().setSelection(NavigationPage::tools);
    // The tools page must not keep the button, and the return to the dashboard must bring it back.
    ASSERT_TRUE(settle([&] { return itemsButton() == nullptr; }));
    view.model().setSelection(NavigationPage::dashboard);
    ASSERT_TRUE(settle([&] { return itemsButton() != nullptr; }));
}

// A page lives only while it is selected: coming back makes it anew, with a new view model
// and, for the connections, a new command client; nothing of the first one survives.
TEST(EngineWindowTest, APageIsMadeAnewAtEverySelectionAndFillsTheColumn)
{
    WindowFixture fixture;
    fixture.loadProfile(TunnelStatus::connected);
    MainView& view = fixture.open();
    // Counts the peer's current subscriptions that ask for connections. The peer's side tells
    // whether a client has really gone, which the window alone could not show.
    const auto connectionStreams = [&] {
        const QList<ScriptedCommandPeer::Subscription> subscriptions = fixture.peer.subscriptions();
        return std::count_if(subscriptions.begin(), subscriptions.end(),
            [](const ScriptedCommandPeer::Subscription& subscription) { return subscription.commands.contains(QStringLiteral("connections")); });
    };
    const auto connectionsPage = [&] { return qobject_cast<ConnectionListView*>(view.detail()->root()); };
    const auto logPage = [&] { return qobject_cast<LogView*>(view.detail()->root()); };

    view.model().setSelection(NavigationPage::connections);
    ASSERT_TRUE(settle([&] { return connectionsPage() && connectionStreams() == 1; }));
    // A `QPointer` turns null when its object is destroyed, so these three can be tested later
    // without touching freed memory.
    QPointer<ConnectionListView> firstPage = connectionsPage();
    QPointer<ConnectionListViewModel> firstModel = &firstPage->model();
    QPointer<CommandClient> firstClient = &firstPage->commandClient();

    view.model().setSelection(NavigationPage::logs);
    // All three conditions are needed: the new page is there, the old one is deleted, and its
    // stream has ended at the peer. The stream closes over the channel and may lag behind the
    // deletion.
    ASSERT_TRUE(settle([&] { return logPage() && !firstPage && connectionStreams() == 0; }));
    EXPECT_FALSE(firstModel);
    EXPECT_FALSE(firstClient);
    // Leaves a mark on this view model; if the page were reused, the pause would still be there at
    // the later visit.
    logPage()->viewModel()->setPaused(true);
    QPointer<LogViewModel> pausedLog = logPage()->viewModel();

    view.model().setSelection(NavigationPage::connections);
    // Exactly one stream again: a second client is running and the first did not come back.
    ASSERT_TRUE(settle([&] { return connectionsPage() && connectionStreams() == 1; }));
    EXPECT_FALSE(pausedLog);
    QWidget* column = view.findChild<QWidget*>(QStringLiteral("engine.detailColumn"));
    // The layout may settle after the page is made, so equal sizes are awaited. On a timeout the
    // column's size is printed.
    EXPECT_TRUE(settle([&] { return view.detail()->size() == column->size(); })) << column->width() << "x" << column->height();
    // More than one stack would mean that an earlier page is still a child of the column, hidden
    // behind the new one.
    EXPECT_EQ(column->findChildren<NavigationStackCompat*>().size(), 1);

    // The log page comes back running.
    view.model().setSelection(NavigationPage::logs);
    ASSERT_TRUE(settle([&] { return logPage() != nullptr; }));
    EXPECT_FALSE(logPage()->viewModel()->isPaused());

    // A page from another area is the one the window's page builder makes.
    view.model().setSelection(NavigationPage::tools);
    ASSERT_TRUE(settle([&] { return view.detail()->root()->objectName() == QStringLiteral("engine.page.placeholder"); }));
    EXPECT_EQ(qobject_cast<QLabel*>(view.detail()->root())->text(), QStringLiteral("Tools"));
}

TEST(EngineWindowTest, ScreenshotPageEqualToTheSelectionStaysPending)
{
    // The mode and the variable are both set before the window is built, and each block below
    // builds a new one, so the second page name is read afresh.
    Variant::screenshotMode = true;
    qputenv("SCREENSHOT_PAGE", "dashboard");
    {
        WindowFixture fixture;
        MainView& view = fixture.open();
        // A fixed pause, because the expected result is that nothing happens: the dashboard is
        // already selected, no change follows, and the pending value is never used up.
        settle([] { return false; }, 100);
        EXPECT_EQ(view.pendingScreenshotSelection(), NavigationPage::dashboard);
        EXPECT_EQ(view.model().selection(), NavigationPage::dashboard);
        // Equal limits fix the height, so the screenshots have a constant size.
        EXPECT_EQ(fixture.window().minimumHeight(), fixture.window().maximumHeight());
    }
    // The space, the capital and the line feed must be ignored for this to select the logs.
    qputenv("SCREENSHOT_PAGE", " Logs\n");
    {
        WindowFixture fixture;
        MainView& view = fixture.open();
        ASSERT_TRUE(settle([&] { return view.model().selection() == NavigationPage::logs; }));
        // Here the selection did change, and reaching the page clears the pending value.
        EXPECT_EQ(view.pendingScreenshotSelection(), std::nullopt);
    }
    qunsetenv("SCREENSHOT_PAGE");
    Variant::screenshotMode = false;
}

} // namespace
} // namespace kelvra::test
