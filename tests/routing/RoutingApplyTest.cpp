// Apply with a scripted tunnel: which road each tunnel state takes, and what the screen
// shows and does after success, failure and cancellation, also when it was closed or shown
// again meanwhile.

#include "tests/routing/RoutingScreenTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// The entries expected first in the scripted tunnel's call log after Apply, one for each road.
// They are compared as whole strings, so both the running flag and the reason must match.
const QString kCoordinator = QStringLiteral("operation running=false reason=operation");
const QString kRestart = QStringLiteral("operation running=true reason=restart");

// Gives the draft a custom rule of its own, so a successful Apply shows in the stored policy.
void changeDraft(KelvraAppFilterView& view, const QString& domain = QStringLiteral("corp.example"))
{
    press(view, kCustom);
    addRule(view, KelvraRoutingRule::Kind::domainSuffix, domain, KelvraRoutingAction::direct);
}

bool applying(RoutingScreenFixture& fixture) { return fixture.model().saving(); }

} // namespace

TEST(RoutingApply, EachTunnelStateTakesItsRoad)
{
    // An empty foreignOperationWantsRunning means no other operation is under way; true stands for
    // a running start and false for a running stop. The last case shows that without an extension
    // profile even a running start leads to kCoordinator.
    const struct {
        const char* name;
        bool hasProfile;
        TunnelStatus status;
        std::optional<bool> foreignOperationWantsRunning;
        QString road;
    } cases[] = {
        { "disconnected and idle", true, TunnelStatus::disconnected, std::nullopt, kCoordinator },
        { "connected", true, TunnelStatus::connected, std::nullopt, kRestart },
        { "reasserting", true, TunnelStatus::reasserting, std::nullopt, kRestart },
        { "connecting while a start runs", true, TunnelStatus::connecting, true, kRestart },
        { "disconnecting while a stop runs", true, TunnelStatus::disconnecting, false, kCoordinator },
        { "no extension profile while a start runs", false, TunnelStatus::disconnected, true, kCoordinator },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RoutingScreenFixture fixture;
        fixture.scriptTunnel(c.hasProfile, c.status);
        // Tests whether a value is present, not what it is: the disconnecting case holds false and
        // must still begin its foreign operation.
        if (c.foreignOperationWantsRunning) {
            fixture.tunnel.beginForeignOperation(*c.foreignOperationWantsRunning);
        }
        KelvraAppFilterView& view = fixture.open();
        // Builds a separate domain for each case, such as "connecting-while-a-start-runs.example",
        // so the rule checked at the end names the case it came from.
        changeDraft(view, QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".example"));
        ASSERT_TRUE(enabled(view, kApply));

        // Setting up and opening the screen may already have logged calls. With 2 entries before
        // the press, index 2 is the first one Apply adds; the size assertion keeps that index in
        // range.
        const qsizetype before = fixture.tunnel.calls().size();
        press(view, kApply);
        ASSERT_GT(fixture.tunnel.calls().size(), before);
        EXPECT_EQ(fixture.tunnel.calls().at(before), c.road);

        // Ended only after the road has been checked, so Apply makes its choice while the other
        // operation is still running. Cases that began none pass through here too.
        fixture.tunnel.endForeignOperation();
        ASSERT_TRUE(waitUntil([&] { return !applying(fixture); }));
        EXPECT_EQ(fixture.backCount, 1);
        EXPECT_FALSE(shown(view, kError));
        EXPECT_EQ(fixture.routing().policy().mode, KelvraRoutingMode::customRules);
        EXPECT_EQ(fixture.routing().policy().rules, fixture.model().draft().rules);
        // Just the restart road is held to a logged restart; for the other road the test checks
        // the outcome alone.
        if (c.road == kRestart) {
            EXPECT_TRUE(fixture.tunnel.calls().contains(QStringLiteral("restart")));
        }
    }
}

TEST(RoutingApply, AnErrorIsShownUntilTheNextAttemptAndACancellationShowsNothing)
{
    RoutingScreenFixture fixture;
    fixture.scriptTunnel(true, TunnelStatus::connected);
    KelvraAppFilterView& view = fixture.open();
    changeDraft(view);
    // Both policies are copied before the attempt, so the later comparisons show that a failed
    // Apply neither loses the user's edits nor changes what is stored.
    const KelvraRoutingPolicy draft = fixture.model().draft();
    const KelvraRoutingPolicy stored = fixture.routing().policy();

    fixture.tunnel.failWith(QStringLiteral("restart"),
        std::make_exception_ptr(DomainError(QStringLiteral("KelvraProfile"), 3, QStringLiteral("The tunnel did not start."))));
    press(view, kApply);
    ASSERT_TRUE(waitUntil([&] { return !applying(fixture); }));
    // Only the message of the DomainError reaches the screen, without its domain or code.
    EXPECT_EQ(shownText(view, kError), QStringLiteral("The tunnel did not start."));
    EXPECT_EQ(fixture.backCount, 0);
    EXPECT_TRUE(enabled(view, kApply));
    EXPECT_TRUE(enabled(view, QStringLiteral("kelvra.routing.column")));
    EXPECT_EQ(fixture.model().draft(), draft);
    EXPECT_EQ(fixture.routing().policy(), stored);

    // The next attempt clears the text as it starts.
    fixture.tunnel.succeed(QStringLiteral("restart"));
    // Holding the restart keeps the attempt in flight, so the state in between can be checked:
    // editing and Apply are disabled, progress is shown, and back still works.
    fixture.tunnel.hold(QStringLiteral("restart"));
    press(view, kApply);
    EXPECT_TRUE(applying(fixture));
    EXPECT_FALSE(shown(view, kError));
    EXPECT_FALSE(enabled(view, kApply));
    EXPECT_FALSE(enabled(view, QStringLiteral("kelvra.routing.column")));
    EXPECT_TRUE(enabled(view, QStringLiteral("kelvra.routing.back")));
    EXPECT_TRUE(shown(view, QStringLiteral("kelvra.routing.applyProgress")));
    // The outcome is set while the call is still held, so the release ends this attempt as a
    // cancellation. It leaves no error text and does not close the screen.
    fixture.tunnel.failWith(QStringLiteral("restart"), std::make_exception_ptr(CancelledError()));
    fixture.tunnel.release(QStringLiteral("restart"));
    ASSERT_TRUE(waitUntil([&] { return !applying(fixture); }));
    EXPECT_FALSE(shown(view, kError));
    EXPECT_EQ(fixture.backCount, 0);

    // An error of the region manager's application is shown the same way.
    fixture.tunnel.succeed(QStringLiteral("restart"));
    press(view, kChina);
    ASSERT_FALSE(enabled(view, kApply));
    // The button is disabled in this mode, so the model is called directly to reach the error
    // behind it.
    fixture.model().applyRouting();
    ASSERT_TRUE(waitUntil([&] { return !applying(fixture); }));
    EXPECT_EQ(shownText(view, kError), QStringLiteral("Download China rules before selecting this mode"));
}

TEST(RoutingApply, ALateSuccessClosesOnlyTheShowingItBeganIn)
{
    RoutingScreenFixture fixture;
    fixture.scriptTunnel(true, TunnelStatus::connected);
    fixture.tunnel.hold(QStringLiteral("restart"));
    KelvraAppFilterView& view = fixture.open();
    changeDraft(view);
    // Copied now because the draft belongs to the screen, which is left and opened again before
    // the result is compared.
    const QList<KelvraRoutingRule> applied = fixture.model().draft().rules;
    press(view, kApply);

    // The user leaves while it runs (the back button stays usable) and opens the screen again.
    press(view, QStringLiteral("kelvra.routing.back"));
    // This one count comes from the back button. It must still be 1 after the release, since a
    // success that closed the new showing would make it 2.
    EXPECT_EQ(fixture.backCount, 1);
    fixture.reopen();
    fixture.tunnel.release(QStringLiteral("restart"));
    ASSERT_TRUE(waitUntil([&] { return !applying(fixture); }));
    EXPECT_EQ(fixture.backCount, 1);
    EXPECT_TRUE(view.isVisible());
    // Leaving the screen does not abandon the Apply: its rules are stored although the showing it
    // began in is over.
    EXPECT_EQ(fixture.routing().policy().rules, applied);

    // A screen that is gone is never reached.
    fixture.tunnel.hold(QStringLiteral("restart"));
    press(view, kApply);
    fixture.close();
    fixture.tunnel.release(QStringLiteral("restart"));
    // Waits on the tunnel instead of the model, as the screen has been closed by now.
    ASSERT_TRUE(waitUntil([&] { return !fixture.tunnel.isBusy(); }));
    // Lets events already queued by the finished operation run, so a late attempt to go back would
    // be counted before the check.
    QApplication::processEvents();
    EXPECT_EQ(fixture.backCount, 1);
}
