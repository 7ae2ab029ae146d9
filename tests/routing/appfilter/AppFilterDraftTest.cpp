// The editor's draft on its own: a rule for a program already drafted takes that rule's
// place, deletion removes only the rule waiting for it, unsaved changes are the difference
// from the saved policy, and the search over the rules.

#include "tests/routing/appfilter/MacAppFilterTestSupport.h"

#include "ApplicationLibrary/routing/KelvraAppFilterDraft.h"

#include <QSignalSpy>

using namespace kelvra;
using namespace kelvra::test;

TEST(AppFilterDraft, ARuleForADraftedProgramTakesThatRulesPlaceIdAndDate)
{
    MacAppFilterFixture fixture;
    const QString tool = makeProgram(fixture.folder(), QStringLiteral("tool"));
    // The tool comes first of two rules, so a replacement that removed the old rule and appended
    // the new one would show up as a changed first id.
    fixture.saveRules({ inspectedProgramRule(tool, KelvraAppFilterAction::vpn),
        inspectedProgramRule(makeProgram(fixture.folder(), QStringLiteral("other")), KelvraAppFilterAction::vpn) });
    KelvraAppFilterDraft draft(fixture.store());
    EXPECT_TRUE(draft.policy().rules.isEmpty()) << "empty until the editor is shown";
    draft.reload();
    EXPECT_FALSE(draft.hasUnsavedChanges());
    // A copy, not a reference, because the insert below rewrites this entry of the draft and the
    // old id and date are needed for comparison.
    const KelvraAppFilterRule first = draft.policy().rules.first();

    // The incoming rule is matched to the drafted one by its program. Its action is taken over,
    // while the id and creation date of the rule already there stay.
    draft.insert(inspectedProgramRule(tool, KelvraAppFilterAction::block));
    ASSERT_EQ(draft.policy().rules.size(), 2);
    EXPECT_EQ(draft.policy().rules.first().id, first.id);
    EXPECT_EQ(draft.policy().rules.first().createdAt, first.createdAt);
    EXPECT_EQ(draft.policy().rules.first().action, KelvraAppFilterAction::block);
    EXPECT_TRUE(draft.hasUnsavedChanges());

    // No drafted rule has this program, so the rule is appended and keeps the id it came with.
    const KelvraAppFilterRule third = inspectedProgramRule(makeProgram(fixture.folder(), QStringLiteral("third")), KelvraAppFilterAction::direct);
    draft.insert(third);
    ASSERT_EQ(draft.policy().rules.size(), 3);
    EXPECT_EQ(draft.policy().rules.last().id, third.id) << "a new program goes to the end";
    EXPECT_EQ(fixture.store().policy().rules.size(), 2) << "the saved policy is untouched";
}

TEST(AppFilterDraft, DeletingAndChangingActionsTouchOnlyTheDraft)
{
    MacAppFilterFixture fixture;
    const KelvraAppFilterRule kept = handRule(QStringLiteral("kept"), QStringLiteral("/opt/kept"), KelvraAppFilterAction::vpn);
    const KelvraAppFilterRule gone = handRule(QStringLiteral("gone"), QStringLiteral("/opt/gone"), KelvraAppFilterAction::block);
    fixture.saveRules({ kept, gone });
    KelvraAppFilterDraft draft(fixture.store());
    draft.reload();
    // Attached after reload, so loading the policy is not among the signals counted.
    QSignalSpy changes(&draft, &KelvraAppFilterDraft::draftChanged);

    // Unsaved changes come from comparing with the saved policy, not from a flag: vpn to direct
    // differs, and direct back to vpn is equal again. Both steps still signal, which makes the two
    // signals expected below; the unknown id adds none.
    draft.setRuleAction(kept.id, KelvraAppFilterAction::direct);
    EXPECT_TRUE(draft.hasUnsavedChanges());
    draft.setRuleAction(kept.id, KelvraAppFilterAction::vpn);
    EXPECT_FALSE(draft.hasUnsavedChanges()) << "the same action again is no change";
    draft.setRuleAction(QUuid::createUuid(), KelvraAppFilterAction::block);
    EXPECT_EQ(changes.size(), 2) << "a rule the draft does not hold changes nothing";

    // A request only marks the rule as waiting. Cancelling clears the mark and leaves both rules
    // in place; only confirmDelete removes one.
    draft.requestDelete(gone);
    draft.cancelDelete();
    EXPECT_FALSE(draft.pendingDelete());
    EXPECT_EQ(draft.policy().rules.size(), 2);

    draft.requestDelete(gone);
    draft.confirmDelete();
    EXPECT_FALSE(draft.pendingDelete());
    ASSERT_EQ(draft.policy().rules.size(), 1);
    EXPECT_EQ(draft.policy().rules.first().id, kept.id);
    // The draft no longer holds this id, so the action comes from the rule passed in. A row that
    // is still on screen can thus be painted after its rule has gone.
    EXPECT_EQ(draft.ruleAction(gone), KelvraAppFilterAction::block) << "a row of a deleted rule reads its own copy";
    EXPECT_TRUE(draft.hasUnsavedChanges());
    EXPECT_EQ(fixture.store().policy().rules.size(), 2);
}

TEST(AppFilterDraft, SearchOverNamesIdsEntriesAndMatchedPaths)
{
    KelvraAppFilterRule program = handRule(QStringLiteral("Fetcher"), QStringLiteral("/opt/chosen/link"), KelvraAppFilterAction::vpn);
    // The matched path differs from the path the rule was made with, so the cases can tell which
    // one is searched: "CURL" finds the rule and "chosen" does not.
    program.resolvedExecutablePaths = { QStringLiteral("/usr/bin/curl") };
    KelvraAppFilterRule application;
    application.kind = KelvraAppFilterRule::Kind::application;
    application.displayName = QStringLiteral("Terminal");
    application.bundleIdentifier = QStringLiteral("org.gnome.Console.desktop");
    // An application's entry path is searched as well, which is why "usr/share" finds this rule
    // although neither its name nor its id contains it.
    application.bundlePath = QStringLiteral("/usr/share/applications/org.gnome.Console.desktop");
    struct Case {
        const char* search;
        bool program;
        bool application;
    };
    // Each row gives the search and whether the program and the application match. Blank searches
    // match both, and the others are trimmed and compared without regard to case.
    const QList<Case> cases {
        { "", true, true },
        { " \t ", true, true },
        { "  CURL ", true, false },
        { "fetch", true, false },
        { "chosen", false, false },
        { "console", false, true },
        { "usr/share", false, true },
        { "xyz", false, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.search);
        EXPECT_EQ(KelvraAppFilterDraft::ruleMatches(program, QString::fromUtf8(test.search)), test.program);
        EXPECT_EQ(KelvraAppFilterDraft::ruleMatches(application, QString::fromUtf8(test.search)), test.application);
    }
}
