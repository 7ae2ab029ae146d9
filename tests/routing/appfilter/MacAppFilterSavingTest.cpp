// Saving the draft and what happens to the saved rules by the tunnel's state, with the
// scripted tunnel door: each outcome's notice, the tunnel operation it runs and whether the
// status is asked again.

#include "tests/routing/appfilter/MacAppFilterTestSupport.h"

#include "Library/core/CancellableSleep.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/TunnelError.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// The last two notices are close but not the same. "When the VPN connects" goes with a prepared
// profile, while "on the next connection" is for states where no operation could be run, such as
// connecting or a busy coordinator.
const QString kNotApplied = QStringLiteral("Saved. App rules are not applied in this Kelvra version.");
const QString kKeepsPrevious = QStringLiteral("Saved. The VPN keeps the previous rules until you apply them or reconnect.");
const QString kNextConnection = QStringLiteral("Saved. The rules apply on the next connection.");
const QString kWhenConnects = QStringLiteral("Saved. The rules apply when the VPN connects.");
// These must equal the entries in the scripted tunnel's call log letter for letter, since the
// tests compare them as strings.
const QString kPrepare = QStringLiteral("operation running=false reason=operation");
const QString kApply = QStringLiteral("operation running=true reason=apply-app-filter");

// Picks the tunnel operations out of the call log in the order they ran. Those marked foreign are
// left out, because they stand for another window's work and not for what the save did.
QStringList operations(const ScriptedTunnelControl& tunnel)
{
    QStringList found;
    for (const QString& call : tunnel.calls()) {
        if (call.startsWith(QLatin1String("operation running=")) && !call.endsWith(QLatin1String("reason=foreign"))) {
            found.append(call);
        }
    }
    return found;
}

} // namespace

TEST(MacAppFilterSaving, OutcomeOfEachTunnelState)
{
    enum class Button { save, saveAndApply };
    // The defaults describe an idle, disconnected tunnel with a profile and a press of Save, so a
    // row names only what differs. Designated initializers must follow the order of declaration,
    // so moving a field here breaks the table.
    struct Case {
        const char* name;
        bool systemExtension = true;
        bool profile = true;
        TunnelStatus status = TunnelStatus::disconnected;
        bool busy = false;
        Button button = Button::save;
        bool reloadFails = false;
        std::optional<QString> notice;
        std::optional<QString> error;
        QStringList operations;
        bool reloaded = false;
        bool refreshed = false;
    };
    // Save on a running tunnel leaves a notice and runs nothing, while Save and apply now runs the
    // apply operation and leaves no notice. A failed reload still counts as reloaded and
    // refreshed, because the call was made before it failed.
    const QList<Case> cases {
        { .name = "without the system-extension switch", .systemExtension = false, .status = TunnelStatus::connected,
            .notice = kNotApplied },
        { .name = "running, Save", .status = TunnelStatus::connected, .notice = kKeepsPrevious, .refreshed = true },
        { .name = "reasserting, Save and apply now", .status = TunnelStatus::reasserting, .button = Button::saveAndApply,
            .operations = { kApply }, .reloaded = true, .refreshed = true },
        // Nothing could be applied: a cancellation, which only gives the busy flag back.
        { .name = "running, Save and apply now, coordinator busy", .status = TunnelStatus::connected, .busy = true,
            .button = Button::saveAndApply },
        { .name = "running, Save and apply now, reload fails", .status = TunnelStatus::connected,
            .button = Button::saveAndApply, .reloadFails = true, .error = QStringLiteral("The tunnel is not running."),
            .operations = { kApply }, .reloaded = true, .refreshed = true },
        { .name = "connecting", .status = TunnelStatus::connecting, .notice = kNextConnection, .refreshed = true },
        { .name = "disconnecting", .status = TunnelStatus::disconnecting, .notice = kNextConnection, .refreshed = true },
        { .name = "disconnected, coordinator busy", .busy = true, .notice = kNextConnection },
        { .name = "no profile, coordinator busy", .profile = false, .busy = true, .notice = kNextConnection },
        { .name = "disconnected, coordinator idle", .notice = kWhenConnects, .operations = { kPrepare }, .refreshed = true },
        { .name = "invalid, coordinator idle", .status = TunnelStatus::invalid, .notice = kWhenConnects,
            .operations = { kPrepare }, .refreshed = true },
        { .name = "no profile, coordinator idle", .profile = false, .notice = kWhenConnects, .operations = { kPrepare },
            .refreshed = true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new fixture for each row, so saves, calls and applied policies of one case cannot be
        // counted in the next.
        MacAppFilterFixture fixture;
        const KelvraAppFilterRule rule = inspectedProgramRule(makeProgram(fixture.folder(), QStringLiteral("tool")), KelvraAppFilterAction::vpn);
        fixture.saveRules({ rule });
        ScriptedTunnelControl& tunnel = fixture.tunnel();
        // The tunnel's state is set before the view opens, so the editor starts in the situation
        // of the row and does not have to react to a change.
        tunnel.setHasProfileNow(test.profile);
        tunnel.setConnectedDateNow(QDateTime::currentDateTimeUtc());
        tunnel.setStatusNow(test.status);
        if (test.reloadFails) {
            // The scripted reload throws this error, and its text must reach the editor's error
            // unchanged.
            tunnel.failWith(QStringLiteral("reloadService"),
                std::make_exception_ptr(TunnelError(TunnelError::notRunning, QStringLiteral("The tunnel is not running."))));
        }
        KelvraMacAppFilterView& view = fixture.open();
        // Set before the button's visibility is checked and the save begins, as both outcomes
        // depend on it.
        Variant::useSystemExtension = test.systemExtension;
        // The saved action is vpn, so this makes the draft differ and gives the save something to
        // write.
        fixture.model().rules().setRuleAction(rule.id, KelvraAppFilterAction::direct);
        if (test.busy) {
            tunnel.beginForeignOperation(false);
        }
        // Counted only now, because opening the view may already have asked for the status. What
        // matters is the growth after the press.
        const int requestsBefore = callCount(tunnel, QStringLiteral("requestAppFilterStatus"));
        QSignalSpy epochs(&fixture.model().statusMonitor(), &KelvraAppFilterStatusMonitor::statusGenerationChanged);
        const int savesBefore = fixture.saves;

        // Apply is offered only for a tunnel that is up, with a profile and the system extension.
        // Connecting and disconnecting do not count as up.
        EXPECT_EQ(shown(view, QStringLiteral("kelvra.macAppFilter.saveApply")),
            test.systemExtension && test.profile && (test.status == TunnelStatus::connected || test.status == TunnelStatus::reasserting));
        press(view, test.button == Button::save ? QStringLiteral("kelvra.macAppFilter.save") : QStringLiteral("kelvra.macAppFilter.saveApply"));
        ASSERT_TRUE(waitUntil([&] { return !fixture.model().working(); }));
        // The other window's operation ends before its door goes.
        tunnel.endForeignOperation();
        // An operation may still be finishing after the editor is done. Waiting for it makes the
        // call log complete before it is compared.
        ASSERT_TRUE(waitUntil([&] { return !tunnel.isBusy(); }));

        // The rules are written once in each case, even where the coordinator is busy or the
        // reload fails: saving does not depend on applying.
        EXPECT_EQ(fixture.saves, savesBefore + 1);
        EXPECT_EQ(fixture.store().policy().rules.first().action, KelvraAppFilterAction::direct);
        EXPECT_FALSE(fixture.model().hasUnsavedChanges());
        EXPECT_EQ(fixture.model().notice(), test.notice);
        EXPECT_EQ(fixture.model().error(), test.error);
        EXPECT_EQ(shownText(view, QStringLiteral("kelvra.macAppFilter.notice")), test.notice.value_or(QString()));
        EXPECT_EQ(operations(tunnel), test.operations);
        // Each prepare or apply hands the policy over exactly once, so one expected operation
        // means one applied policy and none means none.
        EXPECT_EQ(fixture.applied.size(), test.operations.size());
        EXPECT_EQ(callCount(tunnel, QStringLiteral("reloadService")) > 0, test.reloaded);
        // Asking again shows in one of two ways: a new request to the service, or a new status
        // generation. Either one counts as a refresh.
        const bool refreshed = callCount(tunnel, QStringLiteral("requestAppFilterStatus")) > requestsBefore || !epochs.isEmpty();
        EXPECT_EQ(refreshed, test.refreshed);
    }
}

// The tunnel stops while the saved rules are written into its profile: the application gives
// up before the reload, silently, and the rules stay saved.
TEST(MacAppFilterSaving, ATunnelThatStopsDuringTheApplicationEndsItWithoutAMessage)
{
    MacAppFilterFixture fixture;
    const KelvraAppFilterRule rule = inspectedProgramRule(makeProgram(fixture.folder(), QStringLiteral("tool")), KelvraAppFilterAction::vpn);
    fixture.saveRules({ rule });
    ScriptedTunnelControl& tunnel = fixture.tunnel();
    tunnel.setHasProfileNow(true);
    tunnel.setConnectedDateNow(QDateTime::currentDateTimeUtc());
    tunnel.setStatusNow(TunnelStatus::connected);
    // Replaces the fixture's own step, so it has to record the policy itself. The status drops
    // before the coroutine returns, so the caller already sees a stopped tunnel when it goes on to
    // the reload.
    fixture.environment().applyRoutingPolicy = [&](KelvraRoutingPolicy policy) -> QCoro::Task<void> {
        fixture.applied.append(std::move(policy));
        tunnel.setStatusNow(TunnelStatus::disconnected);
        co_return;
    };
    KelvraMacAppFilterView& view = fixture.open();
    fixture.model().rules().setRuleAction(rule.id, KelvraAppFilterAction::direct);
    press(view, QStringLiteral("kelvra.macAppFilter.saveApply"));
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().working(); }));

    // One policy written and no reload shows that the application ended between the two steps.
    EXPECT_EQ(fixture.applied.size(), 1);
    EXPECT_EQ(callCount(tunnel, QStringLiteral("reloadService")), 0);
    EXPECT_EQ(fixture.model().notice(), std::nullopt);
    EXPECT_EQ(fixture.model().error(), std::nullopt);
    EXPECT_EQ(fixture.store().policy().rules.first().action, KelvraAppFilterAction::direct);
}

TEST(MacAppFilterSaving, PressingSaveTwiceQuicklySavesOnce)
{
    MacAppFilterFixture fixture;
    const KelvraAppFilterRule rule = inspectedProgramRule(makeProgram(fixture.folder(), QStringLiteral("tool")), KelvraAppFilterAction::vpn);
    fixture.saveRules({ rule });
    bool release = false;
    // Holds the first save open until the flag is set, looking at it every 5 ms. The flag is
    // reached through the lambda's captures, so the lambda must stay in place while the coroutine
    // runs.
    fixture.environment().applyRoutingPolicy = [&release](KelvraRoutingPolicy) -> QCoro::Task<void> {
        while (!release) {
            co_await sleepFor(std::chrono::milliseconds(5));
        }
    };
    KelvraMacAppFilterView& view = fixture.open();
    fixture.model().rules().setRuleAction(rule.id, KelvraAppFilterAction::block);
    const int savesBefore = fixture.saves;

    press(view, QStringLiteral("kelvra.macAppFilter.save"));
    ASSERT_TRUE(fixture.model().working());
    // Both calls go straight to the model, so it is the model's own guard that is tested and not a
    // button's state. They come while the first save is held and must be dropped, not queued.
    fixture.model().save(false);
    fixture.model().save(true);
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().working(); }));
    // One save and one prepare in total: neither the repeated save nor the one asking to apply
    // left a trace.
    EXPECT_EQ(fixture.saves, savesBefore + 1);
    EXPECT_EQ(operations(fixture.tunnel()), QStringList { kPrepare });
}

TEST(MacAppFilterSaving, AFailedSaveKeepsTheDraftAndShowsTheError)
{
    MacAppFilterFixture fixture;
    const KelvraAppFilterRule rule = inspectedProgramRule(makeProgram(fixture.folder(), QStringLiteral("tool")), KelvraAppFilterAction::vpn);
    fixture.saveRules({ rule });
    KelvraMacAppFilterView& view = fixture.open();
    fixture.model().rules().setRuleAction(rule.id, KelvraAppFilterAction::block);
    // A folder where the rules file belongs: no file can be written there (even by root).
    const QString file = fixture.store().file();
    // The file has to go first, because a folder cannot be made under a name a file still holds.
    // The inner folder keeps the new one from being empty, so it cannot simply be removed or
    // replaced either.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/in-the-way")));
    press(view, QStringLiteral("kelvra.macAppFilter.save"));
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().working(); }));

    EXPECT_TRUE(fixture.model().error().has_value());
    EXPECT_FALSE(shownText(view, QStringLiteral("kelvra.macAppFilter.error")).isEmpty());
    EXPECT_FALSE(fixture.model().notice());
    // The edit survives for another try, while the store still holds the old action: a failed
    // write must not change the policy in memory.
    EXPECT_TRUE(fixture.model().hasUnsavedChanges());
    EXPECT_EQ(fixture.store().policy().rules.first().action, KelvraAppFilterAction::vpn);
    // Nothing was saved, so there is nothing to prepare and the tunnel is left alone.
    EXPECT_TRUE(operations(fixture.tunnel()).isEmpty());
}
