// The home's flows against the scripted tunnel door, for the timing cases the real tunnel
// host cannot be made to show on demand: the refresh loop and what pauses it, a start that
// stays disconnected, a press while busy, a start the routing policy refuses, a tunnel
// service that waits for approval, the recovery, and the reconnect after a changed profile
// list.

#include "tests/home/HomeTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/localization/KelvraLocaleStorage.h"
#include "Library/core/CancelledError.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/tunnel/KelvraSystemExtensionActivation.h"
#include "Library/tunnel/TunnelError.h"
#include "tests/support/ScriptedTunnelControl.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using namespace kelvra::test;

// A home over the scripted door whose region manager has prepared a profile.
class ScriptedHome {
public:
    // `adjust` may change the environment before the model is built from it, which is how a test
    // replaces one of its callbacks.
    explicit ScriptedHome(std::function<void(KelvraHomeEnvironment&)> adjust = {})
    {
        // The answer is registered before the manager is asked for, so its first request already
        // finds the server list.
        fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(publicServers())));
        KelvraRegionManager& manager = fixture.manager();
        // Waits for the manager to settle as well as for the profile, so no request of the
        // preparation is still open when a test starts to count. A failure is recorded without
        // leaving, because GoogleTest's fatal assertions cannot be used in a constructor.
        if (!waitUntil([&] { return manager.profileReady() && isSettled(manager); }, 15s)) {
            ADD_FAILURE() << "the region manager prepared no profile";
        }
        // From here on a start leaves an installed configuration behind, as the real one does.
        door().setInstalled(true);
        KelvraHomeEnvironment environment = fixture.environment();
        if (adjust) {
            adjust(environment);
        }
        model = std::make_unique<KelvraHomeViewModel>(environment);
    }

    ScriptedTunnelControl& door() { return *fixture.scripted(); }

    void connect() { connectScripted(door(), *model); }

    // A running total that includes the requests of the preparation, so tests compare it with a
    // value taken beforehand.
    int serverRequests() const { return fixture.server.count(kServersPath); }

    // Declared before the model and so destroyed after it: the services the model was given
    // outlive it.
    HomeFixture fixture;
    // Held by pointer so that it can be built after the preparation, and so that a test can
    // destroy it while the fixture lives on.
    std::unique_ptr<KelvraHomeViewModel> model;
};

// Whether the server list is asked for `count` more times: the loop runs.
bool refreshesAgain(ScriptedHome& home, int count)
{
    // Counts from the moment of the call, so requests made earlier do not help to reach the
    // number.
    const int before = home.serverRequests();
    return waitUntil([&] { return home.serverRequests() >= before + count; });
}

// Whether the server list is asked for again within `window`, in which a running loop would
// ask at least once.
bool refreshesWithin(ScriptedHome& home, std::chrono::milliseconds window)
{
    // Returns as soon as a request comes, but a false result takes the whole window. Tests that
    // expect no refresh choose the window long enough for a running loop to show itself.
    const int before = home.serverRequests();
    return waitUntil([&] { return home.serverRequests() > before; }, window);
}

TEST(HomeRefreshLoop, RefreshesWhileVisibleAndPausesForTheDrawerAndSheetsButNotTheDisclosure)
{
    ScriptedHome home;
    QWidget window;
    // The widget counts as shown, which is what the loop asks for, without appearing on the
    // screen.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    KelvraHomeViewModel& model = *home.model;
    // The window is set before the screen appears, so the loop finds it visible from the start.
    model.hostWindow().setWindow(&window);
    model.appear();
    ASSERT_TRUE(model.visibleRefreshAllowed());
    // Two more requests and not one: a single refresh on appearing would not prove that a loop
    // repeats.
    EXPECT_TRUE(refreshesAgain(home, 2));

    model.navigation().setShowMenu(true);
    EXPECT_FALSE(model.visibleRefreshAllowed());
    // A refresh already under way may still ask once.
    ASSERT_TRUE(waitUntil([&] { return isSettled(home.fixture.manager()); }));
    // The manager has settled by now, so a request within these 700 ms could only come from a loop
    // that goes on.
    EXPECT_FALSE(refreshesWithin(home, 700ms));

    // Closing the drawer starts a new loop, which refreshes at once.
    const int before = home.serverRequests();
    model.navigation().setShowMenu(false);
    // The short limit is the point of this check: a loop that waited out its pause before the
    // first refresh would be late.
    EXPECT_TRUE(waitUntil([&] { return home.serverRequests() > before; }, 150ms));

    model.navigation().setPresented(KelvraHomeSheet::vpnDisclosure, true);
    // The disclosure is the one sheet that leaves the loop running, and the request count confirms
    // the flag.
    EXPECT_TRUE(model.visibleRefreshAllowed());
    EXPECT_TRUE(refreshesAgain(home, 2));

    // Goes through the list of all sheets instead of naming them, so a sheet added there is
    // checked as well. Each one is closed again, so the flag must return before the next is
    // opened.
    for (KelvraHomeSheet sheet : allHomeSheets) {
        if (sheet == KelvraHomeSheet::vpnDisclosure) {
            continue;
        }
        SCOPED_TRACE(int(sheet));
        model.navigation().setPresented(sheet, true);
        EXPECT_FALSE(model.visibleRefreshAllowed());
        model.navigation().setPresented(sheet, false);
        EXPECT_TRUE(model.visibleRefreshAllowed());
    }
}

TEST(HomeRefreshLoop, AHiddenWindowIsOnlyWatchedUntilItShowsAgain)
{
    ScriptedHome home;
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    KelvraHomeViewModel& model = *home.model;
    model.hostWindow().setWindow(&window);
    model.appear();
    // The window has not been shown yet, so even the appearance of the screen must not ask for the
    // list.
    EXPECT_FALSE(refreshesWithin(home, 600ms));

    const int before = home.serverRequests();
    window.show();
    // Nothing but `show()` tells the model to go on, so the watch over the hidden window has to
    // notice it within this time.
    EXPECT_TRUE(waitUntil([&] { return home.serverRequests() > before; }, 300ms));
    window.hide();
    // A refresh begun while the window was visible may still be running; it has to end before the
    // silence is measured.
    ASSERT_TRUE(waitUntil([&] { return isSettled(home.fixture.manager()); }));
    EXPECT_FALSE(refreshesWithin(home, 600ms));
}

TEST(HomeRefreshLoop, LeavingTheScreenEndsTheLoopAndTheBootstrapWaitAtOnce)
{
    ScriptedHome home;
    KelvraHomeViewModel& model = *home.model;
    model.appear();
    model.disappear();
    // Leaving the screen ends the wait for the bootstrap early, and the timeout line is still
    // written. The limit of 200 ms shows that the wait was cut short.
    EXPECT_TRUE(waitUntil([&] { return countOf(QStringLiteral("[app] Bootstrap timeout")) > 0; }, 200ms));
    // Exactly one line: ending the wait early must not be followed by a second entry.
    EXPECT_EQ(countOf(QStringLiteral("[app] Bootstrap timeout")), 1);
    ASSERT_TRUE(waitUntil([&] { return isSettled(home.fixture.manager()); }));
    EXPECT_FALSE(refreshesWithin(home, 500ms));
}

TEST(HomeConnect, TheFirstPressShowsTheDisclosureAndAcceptingStartsTheTunnel)
{
    ScriptedHome home;
    KelvraHomeViewModel& model = *home.model;
    // The disclosure has not been accepted, so this press opens the sheet and stops there. That
    // the door has no "connect" call proves that nothing was started behind it.
    await(model.connectButtonTapped(model.connectButtonState()));
    EXPECT_TRUE(model.navigation().isPresented(KelvraHomeSheet::vpnDisclosure));
    EXPECT_FALSE(home.door().calls().contains(QStringLiteral("connect")));

    // Accepting presses the button once more on the user's behalf, which is why the journal below
    // has two presses with status 1 but one line for the connect mode.
    model.acceptVPNDisclosure();
    EXPECT_FALSE(model.navigation().isPresented(KelvraHomeSheet::vpnDisclosure));
    ASSERT_TRUE(waitUntil([&] { return home.door().status() == TunnelStatus::connected; }));
    // The journal line may come after the status has changed, so it is awaited separately before
    // the entries are read.
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("[vpn] ne_connected traffic_health=unknown")) == 1; }));
    // The filter drops other entries of the two categories, so the comparison is about the order
    // of these five: two presses, the mode, the request and the connection.
    EXPECT_EQ(entriesOf({ QStringLiteral("connect"), QStringLiteral("vpn") })
                  .filter(QRegularExpression(QStringLiteral("^\\[(connect|vpn)\\] (connect_button|vpn_start|ne_)"))),
        (QStringList { QStringLiteral("[connect] connect_button_pressed status=1"), QStringLiteral("[connect] connect_button_pressed status=1"),
            QStringLiteral("[connect] connect_button_mode_connect"), QStringLiteral("[vpn] vpn_start_requested"),
            QStringLiteral("[vpn] ne_connected traffic_health=unknown") }));
}

TEST(HomeConnect, DecliningTheDisclosureStoresNothing)
{
    ScriptedHome home;
    KelvraHomeViewModel& model = *home.model;
    await(model.connectButtonTapped(model.connectButtonState()));
    // Closing the sheet without accepting is the refusal. The next press must show it again, since
    // no consent was stored.
    model.navigation().setPresented(KelvraHomeSheet::vpnDisclosure, false);
    EXPECT_FALSE(model.navigation().isPresented(KelvraHomeSheet::vpnDisclosure));
    await(model.connectButtonTapped(model.connectButtonState()));
    EXPECT_TRUE(model.navigation().isPresented(KelvraHomeSheet::vpnDisclosure));
}

// The timeout goes to the journal and the report only; the button shows Connect again.
TEST(HomeConnect, AStartThatStaysDisconnectedIsJournaledWithoutAText)
{
    ScriptedHome home;
    acceptDisclosure();
    // The door takes the start without an error but stays disconnected, so the watch over the
    // start has to run out by itself.
    home.door().setStatusAfterStart(TunnelStatus::disconnected);
    KelvraHomeViewModel& model = *home.model;
    await(model.connectButtonTapped(model.connectButtonState()));
    EXPECT_EQ(countOf(QStringLiteral("[vpn] tun_failed reason=start_timeout")), 1);
    EXPECT_EQ(home.fixture.diagnostics.lastConnectError, QStringLiteral("start timeout"));
    // Journal and diagnostics have the timeout, while the screen gets no message.
    EXPECT_EQ(model.connectError(), std::nullopt);
    EXPECT_EQ(model.connectButtonState().buttonMode, KelvraConnectButtonMode::connect);
    // Every wait was one refresh of the status: the first read and 30 more, then the last.
    EXPECT_EQ(home.door().calls().count(QStringLiteral("refreshStatus")), 1 + home.fixture.limits.startWatchPolls);
}

TEST(HomeConnect, APressWhileAnOperationRunsCancelsItWhateverTheStatus)
{
    ScriptedHome home;
    acceptDisclosure();
    home.connect();
    home.door().beginForeignOperation(true);
    KelvraHomeViewModel& model = *home.model;
    ASSERT_TRUE(home.door().isBusy());
    home.door().endForeignOperation();
    await(model.connectButtonTapped(model.connectButtonState()));
    EXPECT_TRUE(home.door().calls().contains(QStringLiteral("stopAll")));
    EXPECT_EQ(countOf(QStringLiteral("[connect] connect_button_pressed status=3")), 1);
    // Status 3 is a connected tunnel, whose button would normally disconnect. The missing line
    // shows that the press took the cancel path, which calls `stopAll`, and not the ordinary
    // disconnect.
    EXPECT_EQ(countOf(QStringLiteral("[connect] disconnect_button_pressed")), 0);
}

TEST(HomeConnect, ASecondPressWhileConnectedStopsTheTunnel)
{
    ScriptedHome home;
    acceptDisclosure();
    home.connect();
    KelvraHomeViewModel& model = *home.model;
    // Makes sure that the press below is a disconnect; otherwise the test could pass through
    // another branch.
    ASSERT_EQ(model.connectButtonState().buttonMode, KelvraConnectButtonMode::disconnect);
    await(model.connectButtonTapped(model.connectButtonState()));
    EXPECT_EQ(home.door().status(), TunnelStatus::disconnected);
    EXPECT_EQ(home.fixture.diagnostics.lastDisconnectReason, QStringLiteral("user requested"));
    // The order matters: the press and the toggle are journaled before the stop is requested, and
    // the stop is confirmed last.
    EXPECT_EQ(entriesOf({ QStringLiteral("connect"), QStringLiteral("vpn") }).filter(QRegularExpression(QStringLiteral("pressed|toggle|vpn_"))),
        (QStringList { QStringLiteral("[connect] connect_button_pressed status=3"), QStringLiteral("[connect] disconnect_button_pressed"),
            QStringLiteral("[connect] disconnect_toggle_called"), QStringLiteral("[vpn] vpn_stop_requested"),
            QStringLiteral("[vpn] vpn_stopped") }));
}

// The home goes (its window closed, the program quits) while a start's preparation waits for
// the profile lock: the preparation and the press end without touching it again.
TEST(HomeConnect, AHomeThatGoesWhileTheStartPreparesIsNotTouchedAgain)
{
    ScriptedHome home;
    acceptDisclosure();
    const std::shared_ptr<AsyncMutex> lock = home.fixture.account().productProfileLock();
    // The test takes the lock first, so the preparation of the start has to queue behind it.
    AsyncMutex::Guard held = await(lock->lock());
    KelvraHomeViewModel& model = *home.model;
    // Not awaited here: the press cannot finish while the test holds the lock, so waiting for it
    // would block for good.
    auto press = model.connectButtonTapped(model.connectButtonState());
    // One waiter means that the preparation has reached the lock and is suspended there, which is
    // the moment the model has to go.
    ASSERT_TRUE(waitUntil([&] { return lock->waiting() == 1; }));
    home.model.reset();
    // Must stand between the reset, which frees the model, and the release, which lets the
    // suspended preparation continue.
    const auto scribble = scribbleOver<KelvraHomeViewModel>();
    held.release();
    await(std::move(press));
    // The preparation got the lock after the release and has to give it back although its model is
    // gone; otherwise the next user of the lock would wait for ever.
    EXPECT_FALSE(lock->isLocked());
}

TEST(HomeConnect, CountryDirectWithoutRuleSetsFailsTheStartWithTheRoutingError)
{
    ScriptedHome home;
    acceptDisclosure();
    // Changes a copy of the policy and saves it as a whole, so the other settings remain as they
    // were.
    KelvraRoutingPolicy policy = home.fixture.routing().policy();
    policy.mode = KelvraRoutingMode::chinaDirect;
    home.fixture.routing().save(policy);
    KelvraHomeViewModel& model = *home.model;
    await(model.connectButtonTapped(model.connectButtonState()));
    // The screen shows the routing error's own description, while the diagnostics below receive
    // the general connection error text. The two are different on purpose.
    EXPECT_EQ(model.connectError(), KelvraRoutingError(KelvraRoutingError::Case::missingChinaRules).description());
    EXPECT_EQ(countOf(QStringLiteral("[vpn] tun_failed reason=connect_error")), 1);
    EXPECT_EQ(home.fixture.diagnostics.lastConnectError, model.strings().connectionError);
    EXPECT_NE(home.door().status(), TunnelStatus::connected);
}

TEST(HomeConnect, ATunnelServiceAwaitingApprovalOpensItsSettingsOncePerFailedStart)
{
    // Declared before the home, whose callback counts through a reference to it.
    int opened = 0;
    ScriptedHome home([&](KelvraHomeEnvironment& environment) {
        environment.openApprovalSettings = [&] {
            ++opened;
            return true;
        };
    });
    acceptDisclosure();
    const auto failure = KelvraSystemExtensionActivation::Failure::approvalIsPending();
    // The door throws this failure when "connect" is called, so the press goes the normal way up
    // to the start itself.
    home.door().failWith(QStringLiteral("connect"), std::make_exception_ptr(failure));
    KelvraHomeViewModel& model = *home.model;
    await(model.connectButtonTapped(model.connectButtonState()));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(model.connectError(), failure.description());

    // The second failure is of another kind and must not open the settings, so the counter stays
    // at 1. Its text replaces the first one on the screen.
    home.door().failWith(QStringLiteral("connect"), std::make_exception_ptr(TunnelError(TunnelError::launchFailed, QStringLiteral("no host"))));
    await(model.connectButtonTapped(model.connectButtonState()));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(model.connectError(), QStringLiteral("no host"));
}

TEST(HomeConnect, ABlockedPressAfterTheDisclosureSaysWhy)
{
    ScriptedHome home;
    acceptDisclosure();
    KelvraHomeViewModel& model = *home.model;
    // The press acts on the state it is given, not on the current one, so an altered copy is
    // enough to reach the blocked branch although the profile is ready.
    KelvraConnectButtonState blocked = model.connectButtonState();
    blocked.buttonMode = KelvraConnectButtonMode::disabled;
    // Without a reason in the state, the press has to fall back to the text for a profile that is
    // not ready.
    blocked.blockReason.reset();
    await(model.connectButtonTapped(blocked));
    EXPECT_EQ(model.connectError(), model.strings().profileNotReady);
    EXPECT_EQ(countOf(QStringLiteral("[connect] connect_blocked_reason reason=profile_not_ready")), 1);
    EXPECT_FALSE(home.door().calls().contains(QStringLiteral("connect")));
}

// A start that has not come back is no dead end: a press while it runs cancels it, and the
// cancelled start ends without a text.
TEST(HomeConnect, APressDuringAStartThatHasNotComeBackCancelsItSilently)
{
    ScriptedHome home;
    acceptDisclosure();
    // The door keeps the "connect" call open until it is released, which holds the start in the
    // middle.
    home.door().hold(QStringLiteral("connect"));
    KelvraHomeViewModel& model = *home.model;
    auto start = model.connectButtonTapped(model.connectButtonState());
    // The start must have reached the door before the second press; earlier there would be no
    // running operation for it to cancel.
    ASSERT_TRUE(waitUntil([&] { return home.door().calls().contains(QStringLiteral("connect")); }));
    ASSERT_TRUE(home.door().isBusy());
    auto cancel = model.connectButtonTapped(model.connectButtonState());
    // Released only after the cancel has been recorded; the other way round the start could
    // succeed first and the press would meet a connected tunnel.
    ASSERT_TRUE(waitUntil([&] { return home.door().calls().contains(QStringLiteral("operation running=false reason=stopAll")); }));
    // The host answers the cancelled start, as the tunnel door's start request ends by its token.
    home.door().release(QStringLiteral("connect"));
    // Both presses are awaited, so the absence of an error text and of journal lines is checked
    // after the last of them has ended.
    await(std::move(start));
    await(std::move(cancel));
    EXPECT_EQ(home.door().status(), TunnelStatus::disconnected);
    EXPECT_EQ(model.connectError(), std::nullopt);
    EXPECT_EQ(countOf(QStringLiteral("[vpn] tun_failed reason=connect_error")), 0);
    EXPECT_EQ(countOf(QStringLiteral("[vpn] ne_connected traffic_health=unknown")), 0);
}

TEST(HomeRecovery, OneStopOneLoadOneLineAndASecondPressIsIgnored)
{
    ScriptedHome home;
    home.connect();
    home.fixture.routing();
    KelvraHomeViewModel& model = *home.model;
    home.fixture.dataPlane().update(true, KelvraConnectionQuality::unavailable, std::nullopt);
    // The quality is unavailable and two probes fail in a row; together they make the monitor
    // report an unreachable node, which the assertions below require before the recovery is tried.
    home.fixture.dataPlane().recordProbe(false);
    home.fixture.dataPlane().recordProbe(false);
    ASSERT_EQ(home.fixture.dataPlane().issue(), KelvraDataPlaneHealth::Issue::nodeUnreachable);
    ASSERT_TRUE(model.showsIssueBanner());

    const int loadsBefore = home.serverRequests();
    // Holding the stop keeps the first recovery busy, so the second call is certain to come while
    // it runs.
    home.door().hold(QStringLiteral("stop"));
    model.startDisconnectAndRefresh();
    model.startDisconnectAndRefresh();
    EXPECT_TRUE(model.recoveryBusy());
    home.door().release(QStringLiteral("stop"));
    ASSERT_TRUE(waitUntil([&] { return !model.recoveryBusy(); }));
    // One stop and one load after two calls show that the second was dropped and not queued. The
    // load counter is read relative to its value before the recovery.
    EXPECT_EQ(home.door().calls().count(QStringLiteral("stop")), 1);
    EXPECT_EQ(home.serverRequests() - loadsBefore, 1);
    EXPECT_EQ(countOf(QStringLiteral("[recovery] disconnect_and_refresh_requested issue=nodeUnreachable")), 1);
    // One reason for every recovery, although the issue is another one.
    EXPECT_EQ(home.fixture.diagnostics.lastDisconnectReason, QStringLiteral("recovery: no traffic through the server"));
    EXPECT_EQ(home.door().status(), TunnelStatus::disconnected);
    // The banner goes with the connection: the recovery ends disconnected, so there is no data
    // path left to complain about.
    EXPECT_FALSE(model.showsIssueBanner());
}

TEST(HomeRecovery, WithoutAnIssueTheLineSaysNoneAndTheReasonIsTheSame)
{
    ScriptedHome home;
    home.connect();
    KelvraHomeViewModel& model = *home.model;
    // Called directly on the recovery, without a failed probe before it, so there is no issue to
    // name and the line says "none".
    await(model.recovery().disconnectAndRefresh());
    EXPECT_EQ(countOf(QStringLiteral("[recovery] disconnect_and_refresh_requested issue=none")), 1);
    EXPECT_EQ(home.fixture.diagnostics.lastDisconnectReason, QStringLiteral("recovery: no traffic through the server"));
}

TEST(HomeRecovery, AFailingStopShowsItsErrorAndLoadsNothing)
{
    ScriptedHome home;
    home.connect();
    KelvraHomeViewModel& model = *home.model;
    // Taken before the failing stop, and compared again at the end, so it covers both failed
    // recoveries in this test.
    const int loadsBefore = home.serverRequests();
    home.door().failWith(QStringLiteral("stop"), std::make_exception_ptr(TunnelError(TunnelError::timedOut, QStringLiteral("stuck"))));
    await(model.recovery().disconnectAndRefresh());
    EXPECT_EQ(model.connectError(), QStringLiteral("stuck"));
    EXPECT_FALSE(model.recoveryBusy());
    EXPECT_EQ(home.serverRequests(), loadsBefore);

    // A cancelled stop of the toggle ends silently; the recovery's shows its description too.
    home.door().failWith(QStringLiteral("stop"), std::make_exception_ptr(CancelledError()));
    await(model.connection().toggleTunnel());
    // The text of the earlier failure was still set, so this also shows that the toggle clears it.
    EXPECT_EQ(model.connectError(), std::nullopt);
    await(model.recovery().disconnectAndRefresh());
    EXPECT_EQ(model.connectError(), CancelledError().description());
    EXPECT_FALSE(model.recoveryBusy());
    EXPECT_EQ(home.serverRequests(), loadsBefore);
}

TEST(HomeProfileList, AChangedListRestartsARunningTunnelButNotOneBeingStarted)
{
    ScriptedHome home;
    KelvraHomeViewModel& model = *home.model;
    home.connect();
    // Revision 0 is the starting value and not a change, so not even a reload may follow.
    model.handleProfileListRevisionChange(0);
    EXPECT_FALSE(home.door().calls().contains(QStringLiteral("reload")));

    model.handleProfileListRevisionChange(1);
    // Waits for the end of the reconnect, so that the next step meets a connected tunnel without
    // an operation of its own under way.
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("[reconnect] kelvra_reconnect_done")) == 1; }));
    EXPECT_EQ(countOf(QStringLiteral("[reconnect] kelvra_reconnect_start reason=subscription_profile_update")), 1);

    // A start under way: its own preparation brought the new list, so nothing restarts it.
    home.door().beginForeignOperation(true);
    model.handleProfileListRevisionChange(2);
    // The handler has to run to its end while the operation is still active. If the operation
    // ended first, the handler would find a plain connected tunnel and restart it.
    ASSERT_TRUE(waitUntilIdle());
    home.door().endForeignOperation();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(countOf(QStringLiteral("[reconnect] kelvra_reconnect_start reason=subscription_profile_update")), 1);

    // Disconnected: only the reload.
    await(home.door().stop());
    // Earlier steps have already caused reloads, so the new one is recognised by a growing count.
    const qsizetype reloads = home.door().calls().count(QStringLiteral("reload"));
    model.handleProfileListRevisionChange(3);
    ASSERT_TRUE(waitUntil([&] { return home.door().calls().count(QStringLiteral("reload")) > reloads; }));
    ASSERT_TRUE(waitUntilIdle());
    // Still the one reconnect from revision 1: a disconnected tunnel is not started by a new list.
    EXPECT_EQ(countOf(QStringLiteral("[reconnect] kelvra_reconnect_start reason=subscription_profile_update")), 1);
}

TEST(HomeNavigation, SignInReturnsWhereItWasAskedFromAndLanguageIsStoredEvenWhenUnchanged)
{
    ScriptedHome home;
    KelvraHomeViewModel& model = *home.model;
    model.navigation().setPresented(KelvraHomeSheet::devices, true);
    // Signing in has to lead back to the devices sheet, so the request must remember where it came
    // from.
    model.navigation().requestSignInFromDevices();
    EXPECT_TRUE(model.navigation().isPresented(KelvraHomeSheet::auth));
    model.navigation().handleSignedIn();
    EXPECT_TRUE(model.navigation().isPresented(KelvraHomeSheet::devices));
    EXPECT_FALSE(model.navigation().isPresented(KelvraHomeSheet::account));

    model.navigation().setPresented(KelvraHomeSheet::devices, false);
    model.navigation().requestSignInFromDevices();
    // Closes the sign-in without finishing it. The request from the devices sheet is thereby
    // abandoned and must not decide where the later sign-in from the account returns to.
    model.navigation().setPresented(KelvraHomeSheet::auth, false);
    model.navigation().setPresented(KelvraHomeSheet::account, true);
    model.navigation().requestSignInFromAccount();
    model.navigation().handleSignedIn();
    EXPECT_TRUE(model.navigation().isPresented(KelvraHomeSheet::account));
    EXPECT_FALSE(model.navigation().isPresented(KelvraHomeSheet::devices));

    const KelvraLanguage current = model.language();
    // Set up before the selection, so that a rebuild of the regions during the call is counted.
    QSignalSpy rebuilt(&home.fixture.manager(), &KelvraRegionManager::regionsChanged);
    model.navigation().setPresented(KelvraHomeSheet::language, true);
    // Choosing the language already in use still closes the sheet and stores it as selected, but
    // the regions must not be rebuilt, hence the count of 0.
    model.selectLanguage(current);
    EXPECT_FALSE(model.navigation().isPresented(KelvraHomeSheet::language));
    EXPECT_EQ(KelvraLocaleStorage::language(), current);
    EXPECT_TRUE(KelvraLocaleStorage::languageSelected());
    EXPECT_EQ(rebuilt.count(), 0);

    model.selectLanguage(KelvraLanguage::ja);
    EXPECT_EQ(home.fixture.manager().currentLanguage(), KelvraLanguage::ja);
}

TEST(HomeTick, FeedsTheDataPlaneMonitorOnlyWhileConnected)
{
    ScriptedHome home;
    KelvraHomeViewModel& model = *home.model;
    home.connect();
    // The precondition for the second half: the monitor must first be told that the tunnel is
    // connected, or the false value below would prove nothing.
    EXPECT_TRUE(home.fixture.dataPlane().health().tunnelConnected);
    EXPECT_EQ(model.appliedTunnel().value_or(KelvraAppliedTunnel()).state, QStringLiteral("coreReady"));

    home.door().setStatusNow(TunnelStatus::reasserting);
    // The tick is called by hand, so the test need not wait for the timer. Reasserting counts as
    // not connected for the monitor.
    model.onTimerTick(QDateTime::currentDateTime());
    EXPECT_FALSE(home.fixture.dataPlane().health().tunnelConnected);
}

TEST(HomeActivation, RefreshesTheAccountOnlyWithAValidSession)
{
    {
        // Lives in its own block, so this home is gone before the second fixture with a session is
        // built.
        ScriptedHome signedOut;
        const int before = signedOut.fixture.server.count(kAccountPath);
        signedOut.model->handleBecameActive();
        // An absence can be checked only after queued work has run, otherwise a late request would
        // be missed.
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(signedOut.fixture.server.count(kAccountPath), before);
        EXPECT_FALSE(signedOut.door().calls().contains(QStringLiteral("refreshStatus")));
    }
    HomeFixture fixture;
    // Stored before the account is asked for, so that the restore finds a session; the wait below
    // makes sure it has.
    storeSession(fixture.server, QStringLiteral("tok-ann"));
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(200, serverList(accountServers())));
    KelvraAccountStore& account = fixture.account();
    ASSERT_TRUE(waitUntil([&] { return account.sessionRestored() && account.session().has_value(); }));
    // Built without ScriptedHome, which serves the public list and waits for its profile; this
    // case needs the signed-in server list instead.
    KelvraHomeViewModel model(fixture.environment());
    fixture.scripted()->setHasProfileNow(true);
    const int before = fixture.server.count(kAccountPath);
    model.handleBecameActive();
    // Checked without waiting: the status refresh is called within `handleBecameActive` itself,
    // while the account request below arrives later.
    EXPECT_TRUE(fixture.scripted()->calls().contains(QStringLiteral("refreshStatus")));
    EXPECT_TRUE(waitUntil([&] { return fixture.server.count(kAccountPath) == before + 1; }));
}

} // namespace
} // namespace kelvra
