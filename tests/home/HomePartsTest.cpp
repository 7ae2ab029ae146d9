// The home view model's parts on their own: the overlays and where they lead back to, the
// start-up phase behind the splash, the connect flow's disclosure and stop, the visible-status
// refresh's permission and the tick's publications.

#include "tests/home/HomeTestSupport.h"

#include "ApplicationLibrary/home/KelvraHomeConnectFlow.h"
#include "ApplicationLibrary/home/KelvraHomeNavigation.h"
#include "ApplicationLibrary/home/KelvraHomeStartup.h"
#include "ApplicationLibrary/home/KelvraHomeStatusRefresh.h"
#include "ApplicationLibrary/home/KelvraHomeTick.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosure.h"
#include "Library/core/CancelledError.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/tunnel/TunnelError.h"
#include "tests/support/ScriptedTunnelControl.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using namespace kelvra::test;
using Sheet = KelvraHomeSheet;

// The sheets' change signals as (sheet, presented) pairs, in order.
QList<std::pair<Sheet, bool>> changes(const QSignalSpy& spy)
{
    // One pair per emission, in the order they were emitted. A comparison with an expected list
    // therefore checks the order of closing and opening as well as the final state.
    QList<std::pair<Sheet, bool>> result;
    for (const QList<QVariant>& arguments : spy) {
        result.append({ arguments.at(0).value<Sheet>(), arguments.at(1).toBool() });
    }
    return result;
}

TEST(HomeNavigationPart, EachChainClosesItsSheetBeforeOpeningTheNext)
{
    // One chain: `before` puts the navigation into its starting state, `action` runs the steps
    // under test, and `expected` lists the sheet changes that `action` alone may cause.
    struct Case {
        const char* name;
        std::function<void(KelvraHomeNavigation&)> before;
        std::function<void(KelvraHomeNavigation&)> action;
        QList<std::pair<Sheet, bool>> expected;
    };
    const QList<Case> cases {
        { "sign-in from the account ends on the account", [](auto& n) { n.setPresented(Sheet::account, true); },
            [](auto& n) {
                // Gives the first two expected pairs: the account closes, then the sign-in sheet
                // opens.
                n.requestSignInFromAccount();
                // Gives the last two pairs. The sheet to come back to is not passed in, so the
                // navigation has to remember where the sign-in was requested.
                n.handleSignedIn();
            },
            { { Sheet::account, false }, { Sheet::auth, true }, { Sheet::auth, false }, { Sheet::account, true } } },
        { "sign-in from the devices ends on the devices", [](auto& n) { n.setPresented(Sheet::devices, true); },
            [](auto& n) {
                // Same chain as from the account, but the way back must lead to the devices. The
                // navigation's `openDevicesAfterSignIn` must be false again once the chain has
                // ended.
                n.requestSignInFromDevices();
                n.handleSignedIn();
            },
            { { Sheet::devices, false }, { Sheet::auth, true }, { Sheet::auth, false }, { Sheet::devices, true } } },
        { "diagnostics from support and back", [](auto& n) { n.setPresented(Sheet::support, true); },
            [](auto& n) {
                n.openDiagnosticsFromSupport();
                // Nothing here says that support was the origin. The way back closes the
                // diagnostics first and only then presents support again.
                n.backFromDiagnostics();
            },
            { { Sheet::support, false }, { Sheet::diagnostics, true }, { Sheet::diagnostics, false }, { Sheet::support, true } } },
        { "licences from about and back", [](auto& n) { n.setPresented(Sheet::about, true); },
            [](auto& n) {
                n.openLicensesFromAbout();
                n.backFromLicenses();
            },
            { { Sheet::about, false }, { Sheet::licenses, true }, { Sheet::licenses, false }, { Sheet::about, true } } },
        { "the drawer closes before its sheet opens", [](auto& n) { n.setShowMenu(true); },
            [](auto& n) { n.openFromDrawer(Sheet::region); }, { { Sheet::region, true } } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh navigation for each case, so no sheet or remembered return carries over from the
        // previous chain.
        KelvraHomeNavigation navigation;
        test.before(navigation);
        // Attached after `before`, so presenting the starting sheet is not recorded. The drawer
        // case expects a single pair for the same reason, and because the menu's own closing is
        // not a sheet change.
        QSignalSpy sheets(&navigation, &KelvraHomeNavigation::sheetChanged);
        test.action(navigation);
        EXPECT_EQ(changes(sheets), test.expected);
        // In the drawer case the menu was open before the action, so this is what proves that it
        // closed.
        EXPECT_FALSE(navigation.showMenu());
        // A return to the devices left pending would send a later sign-in to the wrong sheet, so
        // it must be used up by the end of each chain.
        EXPECT_FALSE(navigation.openDevicesAfterSignIn());
    }
}

TEST(HomeNavigationPart, TheDrawerAndEverySheetButTheDisclosureCoverTheHome)
{
    KelvraHomeNavigation navigation;
    EXPECT_FALSE(navigation.coversHome());
    navigation.setShowMenu(true);
    EXPECT_TRUE(navigation.coversHome());
    navigation.setShowMenu(false);
    // The loop includes the disclosure itself. In that round both `setPresented` calls concern the
    // same sheet, and the home has to stay uncovered throughout.
    for (Sheet sheet : allHomeSheets) {
        SCOPED_TRACE(int(sheet));
        navigation.setPresented(sheet, true);
        EXPECT_EQ(navigation.coversHome(), sheet != Sheet::vpnDisclosure);
        // The disclosure beside a covering sheet leaves it covered.
        navigation.setPresented(Sheet::vpnDisclosure, true);
        EXPECT_EQ(navigation.coversHome(), sheet != Sheet::vpnDisclosure);
        // The disclosure goes first, so the last check of the round shows that closing the sheet
        // itself uncovers the home.
        navigation.setPresented(Sheet::vpnDisclosure, false);
        navigation.setPresented(sheet, false);
        EXPECT_FALSE(navigation.coversHome());
    }
}

// Stores whose session is not yet restored and whose regions have not loaded: both happen
// from the event loop.
class StartupStores {
public:
    // The reply is registered before `regions()` is first called. The fixture builds the manager
    // on that call, so the manager cannot ask for the servers before there is an answer.
    StartupStores() { fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(publicServers()))); }
    KelvraAccountStore& account() { return fixture.account(); }
    KelvraRegionManager& regions() { return fixture.manager(); }
    HomeFixture fixture;
};

TEST(HomeStartupPart, ATimeOutBeforeTheSessionWaitsForTheSessionAndCompletesTheProcess)
{
    StartupStores stores;
    KelvraHomeStartup startup(stores.account(), stores.regions());
    // Precondition of the whole test: if the session were already restored here, the time-out
    // could not be seen arriving before it.
    ASSERT_FALSE(stores.account().sessionRestored());
    EXPECT_EQ(startup.phase(), KelvraHomeStartupPhase::waiting);

    // A token cancelled beforehand ends the wait at once, so the hour given below is never spent.
    // The start-up treats the ended wait as its time-out.
    CancellationToken left;
    left.cancel();
    await(startup.waitForTimeout(1h, left));
    EXPECT_EQ(startup.phase(), KelvraHomeStartupPhase::timedOut);
    // The time-out alone does not open the home; the restored session is still required.
    EXPECT_FALSE(startup.homeReady());
    EXPECT_EQ(countOf(QStringLiteral("[app] Bootstrap timeout")), 1);

    // The regions may still be loading: the restored session alone completes the start-up.
    ASSERT_TRUE(waitUntil([&] { return startup.phase() == KelvraHomeStartupPhase::completed; }));
    EXPECT_TRUE(stores.account().sessionRestored());
    EXPECT_TRUE(startup.homeReady());
    // Matched by a part of the entry, because the region count that follows it depends on whether
    // the regions had loaded by then.
    EXPECT_EQ(entriesOf({ QStringLiteral("app") }).filter(QStringLiteral("Bootstrap done")).size(), 1);

    // A later home of the process starts complete and says nothing more.
    KelvraHomeStartup later(stores.account(), stores.regions());
    EXPECT_EQ(later.phase(), KelvraHomeStartupPhase::completed);
    // Completing again must be harmless: the journal still holds one entry afterwards.
    later.markCompleted();
    EXPECT_EQ(entriesOf({ QStringLiteral("app") }).filter(QStringLiteral("Bootstrap done")).size(), 1);
}

TEST(HomeStartupPart, SettledRegionsCompleteItWithTheirCountAndALaterTimeOutChangesNothing)
{
    StartupStores stores;
    KelvraHomeStartup startup(stores.account(), stores.regions());
    QSignalSpy phases(&startup, &KelvraHomeStartup::phaseChanged);
    ASSERT_TRUE(waitUntil([&] { return startup.completed(); }, 15s));
    EXPECT_EQ(phases.count(), 1) << "straight from waiting to complete";
    EXPECT_TRUE(stores.regions().profileReady());
    // With the two public servers the entry reads "[app] Bootstrap done profileReady=true
    // regions=2".
    EXPECT_EQ(countOf(QStringLiteral("[app] Bootstrap done profileReady=true regions=%1").arg(publicServers().size())), 1);

    CancellationToken left;
    left.cancel();
    await(startup.waitForTimeout(1h, left));
    EXPECT_EQ(startup.phase(), KelvraHomeStartupPhase::completed);
    EXPECT_EQ(phases.count(), 1);
    // The late time-out is still written to the journal, but it neither moves the phase back nor
    // emits another change.
    EXPECT_EQ(countOf(QStringLiteral("[app] Bootstrap timeout")), 1);
}

TEST(HomeConnectFlowPart, APressBeforeTheDisclosureOnlyAsksForItAndAFailedStopSaysWhy)
{
    HomeFixture fixture;
    const KelvraHomeEnvironment environment = fixture.environment();
    const KelvraLanguage language = KelvraLanguage::en;
    KelvraHomeConnectFlow flow(environment, language);
    QSignalSpy asked(&flow, &KelvraHomeConnectFlow::disclosureRequired);
    // Precondition: with the disclosure already accepted, the press would not be held back and no
    // signal would be due.
    ASSERT_FALSE(KelvraVPNDisclosure::accepted());
    KelvraConnectButtonState state;
    state.buttonMode = KelvraConnectButtonMode::connect;
    await(flow.connectButtonTapped(state));
    EXPECT_EQ(asked.count(), 1);
    // The press must end at the question and never reach the tunnel.
    EXPECT_FALSE(fixture.scripted()->calls().contains(QStringLiteral("connect")));
    // Being asked for the disclosure is not a failure, so the home has no error to show.
    EXPECT_EQ(flow.connectError(), std::nullopt);

    ScriptedTunnelControl& door = *fixture.scripted();
    // A profile and a connected status give the stop something to act on. The scripted failure
    // then applies to the call named "stop" only.
    door.setHasProfileNow(true);
    door.setStatusNow(TunnelStatus::connected);
    door.failWith(QStringLiteral("stop"), std::make_exception_ptr(TunnelError(TunnelError::timedOut, QStringLiteral("stuck"))));
    EXPECT_FALSE(await(flow.stopTunnel()));
    EXPECT_EQ(flow.connectError(), QStringLiteral("stuck"));

    // Cleared so that the text read after the next stop can only have been set by that stop.
    flow.setConnectError(std::nullopt);
    // A cancelled stop counts as failed too: it returns false and shows the cancellation's own
    // description instead of passing silently.
    door.failWith(QStringLiteral("stop"), std::make_exception_ptr(CancelledError()));
    EXPECT_FALSE(await(flow.stopTunnel()));
    EXPECT_EQ(flow.connectError(), CancelledError().description());

    door.succeed(QStringLiteral("stop"));
    EXPECT_TRUE(await(flow.stopTunnel()));
}

TEST(HomeStatusRefreshPart, ReloadsOnlyWhileStartedAllowedAndShown)
{
    HomeFixture fixture;
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(publicServers())));
    KelvraRegionManager& regions = fixture.manager();
    // The first load has to be over before the refresh is built, or its requests would be counted
    // as reloads.
    ASSERT_TRUE(waitUntil([&] { return regions.profileReady() && isSettled(regions); }, 15s));
    KelvraHomeStatusRefresh refresh(regions, fixture.limits);
    QWidget window;
    // Qt then treats the window as visible without putting it on the screen, so hiding and showing
    // it still works as a signal to the refresh.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    refresh.hostWindow().setWindow(&window);
    const auto loads = [&] { return fixture.server.count(kServersPath); };

    // The steps build on each other: each changes one condition and keeps the rest. "allowed
    // again", for instance, reloads only because the second step started the refresh and the
    // window is still shown.
    struct Step {
        const char* name;
        std::function<void()> change;
        bool reloads;
    };
    const QList<Step> steps {
        { "allowed but not started", [&] { refresh.setAllowed(true); }, false },
        { "started and allowed", [&] { refresh.start(); }, true },
        { "no longer allowed", [&] { refresh.setAllowed(false); }, false },
        { "allowed again", [&] { refresh.setAllowed(true); }, true },
        { "the window hidden", [&] { window.hide(); }, false },
        { "the window shown", [&] { window.show(); }, true },
        { "stopped", [&] { refresh.stop(); }, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // A reload already under way may still ask once.
        ASSERT_TRUE(waitUntil([&] { return isSettled(regions); }));
        // Taken only after the regions have settled, so a request left over from the previous step
        // is already in the count.
        const int before = loads();
        if (step.reloads) {
            // Two further requests are needed, since a single one could be a one-off reload and
            // not a running loop.
            EXPECT_TRUE(waitUntil([&] { return loads() >= before + 2; }));
        } else {
            // A loop that went on would reload within three of its intervals.
            EXPECT_FALSE(waitUntil([&] { return loads() > before; }, 3 * fixture.limits.visibleRefreshInterval));
        }
    }
}

TEST(HomeTickPart, PublishesOnlyWhatChanged)
{
    HomeFixture fixture;
    const KelvraHomeEnvironment environment = fixture.environment();
    KelvraHomeTick tick(environment);
    QSignalSpy applied(&tick, &KelvraHomeTick::appliedTunnelChanged);
    QSignalSpy now(&tick, &KelvraHomeTick::nowChanged);
    // The store is shared by the whole process, so the value set here is the one the tick reads,
    // without being handed to it.
    const KelvraAppliedTunnel running { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("de"), QStringLiteral("coreReady") };
    KelvraTunnelStateStore::shared().setApplied(running);
    // One fixed time for both ticks. The second brings neither a new time nor a new tunnel, so
    // both counters must stay at 1.
    const QDateTime first = QDateTime::currentDateTime();
    tick.onTimerTick(first);
    tick.onTimerTick(first);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(now.count(), 1);
    EXPECT_EQ(tick.appliedTunnel(), running);

    KelvraTunnelStateStore::shared().setApplied(std::nullopt);
    // Both the time and the tunnel differ now, so each signal fires once more and both counters
    // reach 2.
    tick.onTimerTick(first.addSecs(1));
    EXPECT_EQ(applied.count(), 2);
    EXPECT_EQ(now.count(), 2);
    EXPECT_EQ(tick.appliedTunnel(), std::nullopt);
}

} // namespace
} // namespace kelvra
