// The status panel: every state's summary and colour, every reason's message, which answers
// of the tunnel service are kept, the counts and helper lines, "Apply now", and the expected
// digest that is built once per saved policy rather than per keystroke.

#include "tests/routing/appfilter/MacAppFilterTestSupport.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterApplyState.h"
#include "Library/core/Variant.h"
#include "Library/storage/KelvraAppFilterConfig.h"

#include <QApplication>
#include <QLineEdit>

using namespace kelvra;
using namespace kelvra::test;

namespace {

using State = KelvraAppFilterApplyState;
using StateKind = State::Kind;

// A SHA-256 digest in hexadecimal has 64 characters. The two values differ in each place, so they
// cannot be taken for one another.
const QString kDigest = QString(64, QLatin1Char('a'));
const QString kOtherDigest = QString(64, QLatin1Char('b'));

// Builds an answer of the tunnel service. An answer without a marker is still an answer and
// differs from no report at all, which means the service did not reply.
KelvraAppFilterStatus report(std::optional<QString> marker, std::optional<QString> enforced = std::nullopt, bool enforcing = false,
    QString reason = {}, qint64 notAttributed = 0, qint64 furtherLimits = 0)
{
    KelvraAppFilterStatus status;
    status.loadedRulesMarker = std::move(marker);
    status.enforcedSnapshotSHA256 = std::move(enforced);
    status.enforcing = enforcing;
    status.reason = std::move(reason);
    status.notAttributed = notAttributed;
    status.furtherLimitCount = furtherLimits;
    return status;
}

} // namespace

TEST(MacAppFilterStatus, ApplyStateOfEachSituation)
{
    // The marker the service reports once it has loaded the rules of this digest. A marker made
    // from the other digest stands for older rules.
    const QString marker = KelvraAppFilterConfig::markerBase(kDigest);
    struct Case {
        const char* name;
        State::Inputs inputs;
        State expected;
    };
    // The first member tells whether building the snapshot failed, the second is the digest. No
    // digest without a failure means that the saved rules change no routing.
    const State::ExpectedDigest digest { false, kDigest };
    const State::ExpectedDigest none { false, std::nullopt };
    // The first rows set several conditions at once to fix which one wins: unsaved changes, then
    // the missing system extension, then unreadable rules, then a failed snapshot. After those, a
    // tunnel that is down is decided by the digest alone. When it is connected, the answer is
    // weighed: the marker first, then enforcement and the enforced digest, and the limits last.
    const QList<Case> cases {
        { "unsaved changes win", { .unsavedChanges = true, .systemExtension = false, .unreadable = true, .expected = { true, {} } },
            { StateKind::unsavedChanges, {} } },
        { "no system extension", { .systemExtension = false, .unreadable = true }, { StateKind::editionUnsupported, {} } },
        { "unreadable", { .unreadable = true, .expected = { true, {} } }, { StateKind::unreadable, {} } },
        { "snapshot fails", { .expected = { true, {} }, .connected = true }, { StateKind::notApplied, QStringLiteral("saved_rules_invalid") } },
        { "down, rules change routing", { .expected = digest }, { StateKind::savedForNextConnection, {} } },
        { "down, no routing change", { .expected = none }, { StateKind::noRoutingChanges, {} } },
        { "connected, no answer yet", { .expected = digest, .connected = true }, { StateKind::checking, {} } },
        { "connected, answered nothing", { .expected = digest, .connected = true, .statusChecked = true },
            { StateKind::notApplied, QStringLiteral("extension_no_reply") } },
        { "no digest, old marker", { .expected = none, .connected = true, .report = report(marker), .statusChecked = true },
            { StateKind::previousRulesActive, {} } },
        { "no digest, no marker", { .expected = none, .connected = true, .report = report(std::nullopt), .statusChecked = true },
            { StateKind::noRoutingChanges, {} } },
        { "other marker", { .expected = digest, .connected = true,
                              .report = report(KelvraAppFilterConfig::markerBase(kOtherDigest)), .statusChecked = true },
            { StateKind::previousRulesActive, {} } },
        { "marker, not enforcing", { .expected = digest, .connected = true,
                                       .report = report(marker, kDigest, false, QStringLiteral("helper_timeout")), .statusChecked = true },
            { StateKind::notApplied, QStringLiteral("helper_timeout") } },
        { "marker, other enforced digest", { .expected = digest, .connected = true,
                                               .report = report(marker, kOtherDigest, true, QStringLiteral("snapshot_hash_mismatch")),
                                               .statusChecked = true },
            { StateKind::notApplied, QStringLiteral("snapshot_hash_mismatch") } },
        { "marker, nothing enforced", { .expected = digest, .connected = true,
                                          .report = report(marker, std::nullopt, true, QStringLiteral("edition_unsupported")),
                                          .statusChecked = true },
            { StateKind::notApplied, QStringLiteral("edition_unsupported") } },
        { "applied", { .expected = digest, .connected = true, .report = report(marker, kDigest, true), .statusChecked = true },
            { StateKind::applied, {} } },
        { "not attributed", { .expected = digest, .connected = true, .report = report(marker, kDigest, true, {}, 1), .statusChecked = true },
            { StateKind::appliedWithLimits, {} } },
        { "further limits", { .expected = digest, .connected = true, .report = report(marker, kDigest, true, {}, 0, 2),
                                .statusChecked = true },
            { StateKind::appliedWithLimits, {} } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The state comes from the inputs alone, so no view or tunnel is needed here. The reason
        // is compared too, not just the kind.
        EXPECT_EQ(State::evaluate(test.inputs), test.expected);
    }
}

TEST(MacAppFilterStatus, SummaryTextAndColourOfEachState)
{
    struct Case {
        State state;
        QString text;
        QColor color;
    };
    // One amber serves both previous rules and applied with limits, as both need attention without
    // being errors. The colours given as numbers are opaque, because this QColor constructor
    // ignores the alpha part.
    const QList<Case> cases {
        { { StateKind::editionUnsupported, {} },
            QStringLiteral("Not applied in this Kelvra version. App rules work only in Kelvra for Linux downloaded from the website "
                           "(it includes the Kelvra tunnel service and helper). You can prepare rules now."),
            KelvraColors::textSecondary() },
        { { StateKind::unreadable, {} },
            QStringLiteral("Saved app rules cannot be read. Existing VPN rules have not been changed. Recover the saved rules before "
                           "applying changes."),
            KelvraColors::error() },
        { { StateKind::unsavedChanges, {} }, QStringLiteral("There are unsaved changes."), KelvraColors::textSecondary() },
        { { StateKind::noRoutingChanges, {} }, QStringLiteral("No app rules change routing: all apps follow the routing mode."),
            KelvraColors::textSecondary() },
        { { StateKind::savedForNextConnection, {} }, QStringLiteral("Saved. The rules apply when the VPN connects."),
            KelvraColors::textSecondary() },
        { { StateKind::previousRulesActive, {} }, QStringLiteral("Saved, but the VPN still uses the previous rules. Apply now or reconnect."),
            QColor(0xFBBF24) },
        { { StateKind::checking, {} }, QStringLiteral("Checking what the tunnel service uses…"), KelvraColors::textSecondary() },
        { { StateKind::applied, {} }, QStringLiteral("Applied: the tunnel service uses these rules for new connections."), QColor(0x22D6C2) },
        { { StateKind::appliedWithLimits, {} },
            QStringLiteral("Applied with limits: some connections could not be attributed to an app and were sent through VPN. App "
                           "blocking cannot be guaranteed for these connections."),
            QColor(0xFBBF24) },
        { { StateKind::notApplied, QStringLiteral("service_not_running") }, QStringLiteral("Not applied: The VPN core is not running."),
            QColor(0xFF5D68) },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text.toStdString());
        // Text and colour are compared together. In the last row the sentence is made of "Not
        // applied: " and the message of the reason, so a change to that message shows up here as
        // well.
        EXPECT_EQ(test.state.summary(), (State::Summary { test.text, test.color }));
    }
}

TEST(MacAppFilterStatus, MessageOfEachReason)
{
    // Several reasons share one sentence because the user can do the same about each of them. A
    // new reason code of such a group should get the group's text.
    const QString mismatch = QStringLiteral("The VPN profile and the saved rules do not match. Save again and reconnect.");
    const QString helper = QStringLiteral("The Kelvra helper is not available or is outdated.");
    const QString system = QStringLiteral("The system did not allow the helper to identify connections.");
    // The last two rows cover codes the app does not know: they end in a general sentence with the
    // code in brackets. Matching is case sensitive, so "Helper_Timeout" is unknown although
    // "helper_timeout" is not.
    const QList<std::pair<QString, QString>> cases {
        { QStringLiteral("edition_unsupported"), QStringLiteral("This Kelvra build cannot identify apps.") },
        { QStringLiteral("saved_rules_invalid"), QStringLiteral("The app filter could not be prepared") },
        { QStringLiteral("snapshot_missing"), mismatch },
        { QStringLiteral("snapshot_hash_mismatch"), mismatch },
        { QStringLiteral("snapshot_invalid"), mismatch },
        { QStringLiteral("service_not_running"), QStringLiteral("The VPN core is not running.") },
        { QStringLiteral("extension_no_reply"), QStringLiteral("The tunnel service did not report its state.") },
        { QStringLiteral("helper_unreachable_or_outdated"), helper },
        { QStringLiteral("helper_proxy_unavailable"), helper },
        { QStringLiteral("helper_timeout"), helper },
        { QStringLiteral("helper_protocol_mismatch"), helper },
        { QStringLiteral("socket_table_layout_unverified"), system },
        { QStringLiteral("signature_lookup_unavailable"), system },
        { QStringLiteral("xyz"), QStringLiteral("The tunnel service could not confirm the rules. (xyz)") },
        { QStringLiteral("Helper_Timeout"), QStringLiteral("The tunnel service could not confirm the rules. (Helper_Timeout)") },
    };
    for (const auto& [reason, message] : cases) {
        SCOPED_TRACE(reason.toStdString());
        EXPECT_EQ(State::message(reason), message);
    }
}

namespace {

// GoogleTest makes a new object for each test, so the tunnel, the store and the rule start afresh.
// The tests open the view themselves, since some must first hold a call or shorten the polling.
class MacAppFilterStatusPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A direct rule changes routing, so the saved policy has a digest and the marker helper
        // below has something to read.
        rule = inspectedProgramRule(makeProgram(fixture.folder(), QStringLiteral("tool")), KelvraAppFilterAction::direct);
        fixture.saveRules({ rule });
        // The helper manager is shared by the whole process, and one test below leaves it at
        // another status. Setting it here keeps the tests independent of their order.
        HelperServiceManager::shared().setRootHelperStatus(HelperServiceManager::Status::enabled);
    }

    QString summary() { return shownText(fixture.view(), QStringLiteral("kelvra.macAppFilter.status")); }
    // Reads the digest the monitor expects without checking that there is one. It may be called
    // only while the saved rules change routing; a policy whose sole rule follows the routing mode
    // has none.
    QString marker() { return KelvraAppFilterConfig::markerBase(*fixture.model().statusMonitor().expectedSnapshotSHA256().sha256); }

    MacAppFilterFixture fixture;
    KelvraAppFilterRule rule;
};

} // namespace

TEST_F(MacAppFilterStatusPanel, AnAnswerAcrossAReconnectIsDropped)
{
    fixture.connect(report(std::nullopt));
    // Held before the view opens, so the request made on opening is still waiting when the
    // connection changes below.
    fixture.tunnel().hold(QStringLiteral("requestAppFilterStatus"));
    fixture.open();
    ASSERT_TRUE(fixture.model().statusMonitor().refreshingStatus());
    // If this answer were kept, its marker would match and the summary would say that the build
    // cannot identify apps. "Checking" at the end therefore proves that it was dropped.
    fixture.tunnel().setAppFilterStatus(report(marker(), std::nullopt, false, QStringLiteral("edition_unsupported")));
    // The status stays connected throughout. Only the connection date, five seconds later, shows
    // that the answer belongs to an earlier session.
    fixture.tunnel().setConnectedDateNow(QDateTime::currentDateTimeUtc().addSecs(5));
    fixture.tunnel().release(QStringLiteral("requestAppFilterStatus"));
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().statusMonitor().refreshingStatus(); }));
    EXPECT_FALSE(fixture.model().statusMonitor().extensionStatus());
    // A dropped answer must not count as checked either, or the panel would report that the
    // service gave no reply.
    EXPECT_FALSE(fixture.model().statusMonitor().statusChecked());
    EXPECT_EQ(summary(), QStringLiteral("Checking what the tunnel service uses…"));
}

TEST_F(MacAppFilterStatusPanel, AnAnswerAcrossADisconnectAndAPollIsDropped)
{
    // Has to be set before the view opens and polling starts. The short interval lets a poll
    // notice the disconnect within the wait below.
    fixture.environment().pollInterval = std::chrono::milliseconds(50);
    fixture.connect(report(std::nullopt));
    fixture.tunnel().hold(QStringLiteral("requestAppFilterStatus"));
    fixture.open();
    ASSERT_TRUE(fixture.model().statusMonitor().refreshingStatus());
    // Kept for comparison: a different generation is the sign that the monitor has noticed the
    // tunnel is down.
    const QUuid epoch = fixture.model().statusMonitor().statusGeneration();
    fixture.tunnel().setStatusNow(TunnelStatus::disconnected);
    // A poll finds the tunnel down and begins a new epoch; no later poll may ask again.
    ASSERT_TRUE(waitUntil([&] { return fixture.model().statusMonitor().statusGeneration() != epoch; }));
    // Leaving the panel stops the polling, so the only answer that can still arrive is the held
    // one from the old generation.
    fixture.model().disappear();
    fixture.tunnel().setAppFilterStatus(report(marker()));
    fixture.tunnel().release(QStringLiteral("requestAppFilterStatus"));
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().statusMonitor().refreshingStatus(); }));
    EXPECT_FALSE(fixture.model().statusMonitor().extensionStatus());
    EXPECT_FALSE(fixture.model().statusMonitor().statusChecked());
    // With the tunnel down the state follows from the saved rules alone. They change routing, so
    // they wait for the next connection.
    EXPECT_EQ(summary(), QStringLiteral("Saved. The rules apply when the VPN connects."));
}

TEST_F(MacAppFilterStatusPanel, AnAbsentAnswerCountsOnlyWhileConnected)
{
    // The service gives no report at all. That means something only on a settled connection, so
    // the same silence is tried in two states.
    fixture.connect(std::nullopt);
    fixture.tunnel().setStatusNow(TunnelStatus::reasserting);
    fixture.open();
    EXPECT_FALSE(fixture.model().statusMonitor().statusChecked()) << "dropped while reasserting";
    EXPECT_EQ(summary(), QStringLiteral("Checking what the tunnel service uses…"));

    fixture.tunnel().setStatusNow(TunnelStatus::connected);
    // Now the tunnel is fully connected and the silence counts: the check is done without a
    // report, which becomes the reason "extension_no_reply".
    await(fixture.model().refreshStatus());
    EXPECT_TRUE(fixture.model().statusMonitor().statusChecked());
    EXPECT_EQ(summary(), QStringLiteral("Not applied: The tunnel service did not report its state."));
}

TEST_F(MacAppFilterStatusPanel, CountsLineOnlyWithAMarkerWhileConnected)
{
    // The counts are filled in from the start and only the marker is missing, so it must be the
    // marker that decides whether the line is shown.
    KelvraAppFilterStatus status = report(std::nullopt);
    status.connectionsChecked = 12;
    status.matchedRule = 3;
    status.notAttributed = 1;
    fixture.connect(status);
    fixture.open();
    EXPECT_FALSE(shown(fixture.view(), QStringLiteral("kelvra.macAppFilter.status.counts")));

    // The marker can be read only now, as the expected digest comes from the opened editor's
    // monitor. The changed copy then has to be handed to the tunnel again.
    status.loadedRulesMarker = marker();
    fixture.tunnel().setAppFilterStatus(status);
    await(fixture.model().refreshStatus());
    EXPECT_EQ(shownText(fixture.view(), QStringLiteral("kelvra.macAppFilter.status.counts")),
        QStringLiteral("Connections checked: 12, matched a rule: 3, not attributed: 1"));
}

TEST_F(MacAppFilterStatusPanel, HelperLineAndSetUpBlock)
{
    // An empty line means that the helper is ready and the panel has nothing to say about it.
    struct Case {
        HelperServiceManager::Status helper;
        QString line;
    };
    // Not registered and not found give the same sentence: for the user the helper is not
    // installed in either case.
    const QList<Case> cases {
        { HelperServiceManager::Status::enabled, {} },
        { HelperServiceManager::Status::requiresApproval,
            QStringLiteral("The Kelvra helper waits for approval in your desktop's settings. Without it app rules are not applied.") },
        { HelperServiceManager::Status::notRegistered,
            QStringLiteral("The Kelvra helper is not installed. Without it app rules are not applied.") },
        { HelperServiceManager::Status::notFound,
            QStringLiteral("The Kelvra helper is not installed. Without it app rules are not applied.") },
    };
    // Opened once for all the cases, so the panel has to follow each change of the helper's status
    // while it is on screen.
    KelvraMacAppFilterView& view = fixture.open();
    for (const Case& test : cases) {
        SCOPED_TRACE(int(test.helper));
        HelperServiceManager::shared().setRootHelperStatus(test.helper);
        EXPECT_EQ(shownText(view, QStringLiteral("kelvra.macAppFilter.status.helper")), test.line);
    }
    // The loop ends with the helper not found and the tunnel still down, so this checks the set-up
    // block in that state. Connecting alone then hides it, though the helper has not changed.
    EXPECT_TRUE(shown(view, QStringLiteral("kelvra.macAppFilter.setup")));
    fixture.connect(report(std::nullopt));
    EXPECT_FALSE(shown(view, QStringLiteral("kelvra.macAppFilter.setup"))) << "hidden while connected";
}

TEST_F(MacAppFilterStatusPanel, ApplyNowOnlyForPreviousRulesWithoutUnsavedChanges)
{
    // The saved rule changes nothing while it follows the routing mode; the tunnel still
    // runs the rules of an earlier snapshot.
    fixture.saveRules({ [this] {
        // A copy that keeps the rule's id, so the edits below can still find the rule by it. The
        // member itself stays direct.
        KelvraAppFilterRule follow = rule;
        follow.action = KelvraAppFilterAction::followRoutingMode;
        return follow;
    }() });
    // The saved rules need no digest, yet the service reports a marker of other rules. That is the
    // case "no digest, old marker", which means that the previous rules are still active.
    fixture.connect(report(KelvraAppFilterConfig::markerBase(kOtherDigest)));
    KelvraMacAppFilterView& view = fixture.open();
    EXPECT_EQ(summary(), QStringLiteral("Saved, but the VPN still uses the previous rules. Apply now or reconnect."));
    EXPECT_TRUE(shown(view, QStringLiteral("kelvra.macAppFilter.applyNow")));

    fixture.model().rules().setRuleAction(rule.id, KelvraAppFilterAction::block);
    EXPECT_EQ(summary(), QStringLiteral("There are unsaved changes."));
    EXPECT_FALSE(shown(view, QStringLiteral("kelvra.macAppFilter.applyNow")));
    // Going back to the saved action removes the difference between draft and saved rules. The
    // button must return without a save, or the press below would have nothing to act on.
    fixture.model().rules().setRuleAction(rule.id, KelvraAppFilterAction::followRoutingMode);

    press(view, QStringLiteral("kelvra.macAppFilter.applyNow"));
    ASSERT_TRUE(waitUntil([&] { return !fixture.model().working(); }));
    // Applying runs one operation with a single policy write and a single reload, the same path as
    // Save and apply now, but without saving first.
    EXPECT_TRUE(fixture.tunnel().calls().contains(QStringLiteral("operation running=true reason=apply-app-filter")));
    EXPECT_EQ(fixture.applied.size(), 1);
    EXPECT_EQ(callCount(fixture.tunnel(), QStringLiteral("reloadService")), 1);
    EXPECT_FALSE(fixture.model().error());
}

TEST_F(MacAppFilterStatusPanel, TheDigestIsBuiltOncePerSavedPolicyNotPerKeystroke)
{
    fixture.connect(report(std::nullopt));
    KelvraMacAppFilterView& view = fixture.open();
    // Opening the view may build the digest more than once, so the number reached here is only a
    // starting point and the checks below compare against it.
    const int built = fixture.model().statusMonitor().digestComputations();
    EXPECT_GE(built, 1);
    auto* search = child<QLineEdit>(view, QStringLiteral("kelvra.macAppFilter.search"));
    // Typing changes what the list shows but not the saved policy. Processing the events runs the
    // pending repaint, so a digest built while drawing would be counted too.
    for (const QString& text : { QStringLiteral("t"), QStringLiteral("to"), QStringLiteral("too") }) {
        search->setText(text);
        fixture.view().update();
        QApplication::processEvents();
    }
    // Draft edits do not touch the saved policy either, so even a real change of action there and
    // back must leave the count as it is.
    fixture.model().rules().setRuleAction(rule.id, KelvraAppFilterAction::block);
    fixture.model().rules().setRuleAction(rule.id, KelvraAppFilterAction::direct);
    EXPECT_EQ(fixture.model().statusMonitor().digestComputations(), built);

    // The routing mode is part of what the digest is built from, so a new mode makes the kept one
    // out of date. Reading the state afterwards makes sure it has been built by the time of the
    // check, and exactly one more means that it is then reused.
    fixture.setRoutingMode(KelvraRoutingMode::customRules);
    (void)fixture.model().statusMonitor().applyState();
    EXPECT_EQ(fixture.model().statusMonitor().digestComputations(), built + 1) << "a new routing policy builds it again";
}
