// Leaving the editor, changing and deleting rules in the draft, the routing mode section.

#include "tests/routing/appfilter/MacAppFilterTestSupport.h"

#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"
#include "ApplicationLibrary/routing/KelvraAppFilterActionPicker.h"
#include "Library/core/CancellableSleep.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Drives the editor view over a store that already holds two saved rules, curl through VPN and git
// direct. The tests press widgets found by object name, then compare the model's draft, the
// store's policy and what the view shows. Draft and store are equal right after opening, so a
// difference between them is what counts as unsaved. SetUp saves the rules before a test calls
// fixture.open(), and picker and choose search fixture.view(), so they are used after open().
class MacAppFilterEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        curl = handRule(QStringLiteral("curl"), makeProgram(fixture.folder(), QStringLiteral("curl")), KelvraAppFilterAction::vpn);
        git = handRule(QStringLiteral("git"), makeProgram(fixture.folder(), QStringLiteral("git")), KelvraAppFilterAction::direct);
        // The order matters: tests read rules.first() and expect curl's action or id there.
        fixture.saveRules({ curl, git });
    }

    KelvraAppFilterActionPicker* picker(const KelvraAppFilterRule& rule)
    {
        // The object name is a fixed prefix, the rule's identityKey() and ".action". The row
        // itself uses the same key without a suffix and its delete button uses ".delete", so a
        // change to the key or prefix affects all three lookups.
        return child<KelvraAppFilterActionPicker>(fixture.view(), QStringLiteral("kelvra.macAppFilter.rule.") + rule.identityKey()
                + QStringLiteral(".action"));
    }

    // Chooses `action` in the rule's picker as the user does.
    void choose(const KelvraAppFilterRule& rule, KelvraAppFilterAction action)
    {
        KelvraAppFilterActionPicker* box = picker(rule);
        // A missing picker ends this helper before the null pointer is used. ASSERT macros return
        // from the function they stand in, which is why choose returns void; the calling test goes
        // on after the recorded failure.
        ASSERT_NE(box, nullptr);
        const int index = box->findData(int(action));
        box->setCurrentIndex(index);
        // A combo box emits activated for a user's choice but not for setCurrentIndex, so the
        // signal is sent by hand. Without it the box would show the new action while a listener on
        // activated heard nothing.
        Q_EMIT box->activated(index);
    }

    // GoogleTest builds a new object of this class for each test, so the fixture and both rules
    // start fresh. The two rules are the test's own copies, kept for their ids and identity keys;
    // edits in the editor do not change them.
    MacAppFilterFixture fixture;
    KelvraAppFilterRule curl;
    KelvraAppFilterRule git;
};

} // namespace

TEST_F(MacAppFilterEditing, BackWithoutChangesCloses)
{
    KelvraMacAppFilterView& view = fixture.open();
    // This equality is the precondition for leaving without a question.
    EXPECT_EQ(fixture.model().draft(), fixture.store().policy());
    press(view, QStringLiteral("kelvra.macAppFilter.back"));
    EXPECT_EQ(fixture.backCount, 1);
    EXPECT_EQ(view.confirmation(), nullptr);
}

TEST_F(MacAppFilterEditing, UnsavedChangesAskBeforeLeaving)
{
    KelvraMacAppFilterView& view = fixture.open();
    choose(curl, KelvraAppFilterAction::block);
    EXPECT_TRUE(fixture.model().hasUnsavedChanges());
    EXPECT_EQ(fixture.store().policy().rules.first().action, KelvraAppFilterAction::vpn) << "the picker changes only the draft";

    // With a changed draft, Back raises the question instead of calling the back callback, so the
    // count stays at 0 until the question is confirmed.
    press(view, QStringLiteral("kelvra.macAppFilter.back"));
    EXPECT_EQ(fixture.backCount, 0);
    ASSERT_TRUE(shown(view, QStringLiteral("kelvra.macAppFilter.confirmDiscard")));
    press(view, QStringLiteral("kelvra.macAppFilter.confirmDiscard.cancel"));
    EXPECT_EQ(fixture.backCount, 0);
    EXPECT_FALSE(fixture.model().confirmDiscard());
    EXPECT_EQ(fixture.model().draft().rules.first().action, KelvraAppFilterAction::block) << "Keep editing keeps the draft";
    // The model's confirmDiscard flag is cleared at once, but the dialog is checked after pending
    // events have run, as its removal may need the event loop.
    QApplication::processEvents();
    EXPECT_EQ(view.confirmation(), nullptr);

    // Asking a second time shows that the cancelled question left the draft changed and that it
    // can be raised again.
    press(view, QStringLiteral("kelvra.macAppFilter.back"));
    press(view, QStringLiteral("kelvra.macAppFilter.confirmDiscard.confirm"));
    EXPECT_EQ(fixture.backCount, 1);
    EXPECT_EQ(fixture.store().policy().rules.first().action, KelvraAppFilterAction::vpn) << "discarding saves nothing";
}

TEST_F(MacAppFilterEditing, SettingTheActionBackClearsTheUnsavedState)
{
    KelvraMacAppFilterView& view = fixture.open();
    choose(git, KelvraAppFilterAction::block);
    EXPECT_TRUE(fixture.model().hasUnsavedChanges());
    EXPECT_TRUE(enabled(view, QStringLiteral("kelvra.macAppFilter.save")));
    // git was saved as direct, so block makes the draft differ and direct makes it equal again.
    // The unsaved state has to come from comparing contents: a flag raised by every edit would
    // still be set here and keep Save enabled.
    choose(git, KelvraAppFilterAction::direct);
    EXPECT_FALSE(fixture.model().hasUnsavedChanges());
    EXPECT_FALSE(enabled(view, QStringLiteral("kelvra.macAppFilter.save")));
    press(view, QStringLiteral("kelvra.macAppFilter.back"));
    EXPECT_EQ(fixture.backCount, 1);
}

TEST_F(MacAppFilterEditing, BackDoesNothingWhileWorking)
{
    // The save's re-preparation never ends.
    fixture.environment().applyRoutingPolicy = [](KelvraRoutingPolicy) -> QCoro::Task<void> { co_await sleepFor(std::chrono::hours(1)); };
    KelvraMacAppFilterView& view = fixture.open();
    choose(curl, KelvraAppFilterAction::block);
    // Save waits for the replaced applyRoutingPolicy, which sleeps for an hour, so working() is
    // still true when Back is pressed.
    press(view, QStringLiteral("kelvra.macAppFilter.save"));
    ASSERT_TRUE(fixture.model().working());
    EXPECT_TRUE(shown(view, QStringLiteral("kelvra.macAppFilter.progress")));
    press(view, QStringLiteral("kelvra.macAppFilter.back"));
    // Both outcomes of Back are ruled out: leaving at once and asking about the draft.
    EXPECT_EQ(fixture.backCount, 0);
    EXPECT_FALSE(fixture.model().confirmDiscard());
    EXPECT_EQ(view.confirmation(), nullptr);
}

TEST_F(MacAppFilterEditing, DeleteRemovesOnlyThePendingRuleAndCancelKeepsIt)
{
    KelvraMacAppFilterView& view = fixture.open();
    const QString deleteGit = QStringLiteral("kelvra.macAppFilter.rule.") + git.identityKey() + QStringLiteral(".delete");

    press(view, deleteGit);
    ASSERT_TRUE(shown(view, QStringLiteral("kelvra.macAppFilter.confirmDelete")));
    press(view, QStringLiteral("kelvra.macAppFilter.confirmDelete.cancel"));
    // Cancelling clears the pending rule as well as the dialog; a leftover would keep git marked
    // for deletion.
    EXPECT_FALSE(fixture.model().rules().pendingDelete());
    EXPECT_EQ(fixture.model().draft().rules.size(), 2);

    press(view, deleteGit);
    press(view, QStringLiteral("kelvra.macAppFilter.confirmDelete.confirm"));
    ASSERT_EQ(fixture.model().draft().rules.size(), 1);
    // The size alone would not tell which rule went, so the id of the remaining one is compared
    // with curl's.
    EXPECT_EQ(fixture.model().draft().rules.first().id, curl.id);
    EXPECT_FALSE(fixture.model().rules().pendingDelete());
    EXPECT_FALSE(shown(view, QStringLiteral("kelvra.macAppFilter.rule.") + git.identityKey()));
    EXPECT_EQ(fixture.store().policy().rules.size(), 2) << "deleting stays in the draft until saved";
    EXPECT_TRUE(fixture.model().hasUnsavedChanges());
}

TEST_F(MacAppFilterEditing, EachShowingReloadsTheDraft)
{
    KelvraMacAppFilterView& view = fixture.open();
    choose(curl, KelvraAppFilterAction::block);
    // Hiding and showing the view goes past Back and its question. The block action chosen above
    // is dropped, because the draft is read from the store again, where curl is still vpn.
    view.hide();
    view.show();
    fixture.settle();
    EXPECT_EQ(fixture.model().draft(), fixture.store().policy());
    // The picker is looked up again after the reload, so the check also holds if the rows were
    // rebuilt.
    EXPECT_EQ(picker(curl)->action(), KelvraAppFilterAction::vpn);
}

TEST_F(MacAppFilterEditing, RoutingModeSectionNamesTheModeAndItsNote)
{
    struct Case {
        KelvraRoutingMode mode;
        std::optional<KelvraDirectCountry> country;
        QString title;
        QString note;
    };
    const QString direct = QStringLiteral("“Direct” is an exception from Full VPN: such apps reach the internet without VPN.");
    const QString priority = QStringLiteral("An app rule takes priority over country and custom destination rules for that app.");
    // The country matters to the title under chinaDirect: no country and cn both give China, ru
    // gives Russia and ir gives Iran. The note follows the mode alone, with one text for fullVPN
    // and another for the other two modes.
    const QList<Case> cases {
        { KelvraRoutingMode::fullVPN, std::nullopt, QStringLiteral("Routing mode: Full VPN"), direct },
        { KelvraRoutingMode::customRules, std::nullopt, QStringLiteral("Routing mode: Custom Rules"), priority },
        { KelvraRoutingMode::chinaDirect, std::nullopt, QStringLiteral("Routing mode: China directly"), priority },
        { KelvraRoutingMode::chinaDirect, KelvraDirectCountry::cn, QStringLiteral("Routing mode: China directly"), priority },
        { KelvraRoutingMode::chinaDirect, KelvraDirectCountry::ru, QStringLiteral("Routing mode: Russia directly"), priority },
        { KelvraRoutingMode::chinaDirect, KelvraDirectCountry::ir, QStringLiteral("Routing mode: Iran directly"), priority },
    };
    KelvraMacAppFilterView& view = fixture.open();
    // The view stays open through the cases, so its section has to follow each change of mode.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title.toStdString());
        fixture.setRoutingMode(test.mode, test.country);
        EXPECT_EQ(shownText(view, QStringLiteral("kelvra.macAppFilter.mode.title")), test.title);
        EXPECT_EQ(shownText(view, QStringLiteral("kelvra.macAppFilter.mode.note")), test.note);
    }
}

TEST_F(MacAppFilterEditing, SearchFiltersRulesByNameAndMatchedPaths)
{
    KelvraMacAppFilterView& view = fixture.open();
    const QString curlRow = QStringLiteral("kelvra.macAppFilter.rule.") + curl.identityKey();
    const QString gitRow = QStringLiteral("kelvra.macAppFilter.rule.") + git.identityKey();
    struct Case {
        QString search;
        bool curl;
        bool git;
    };
    // White space around the text is ignored, so the first case is an empty search that keeps both
    // rows. "  CURL " matches curl regardless of case.
    const QList<Case> cases {
        { QStringLiteral("   \t "), true, true },
        { QStringLiteral("  CURL "), true, false },
        // The matched paths lie in the test's folder.
        { fixture.folder().section(QLatin1Char('/'), -1), true, true },
        { QStringLiteral("nothing-like-it"), false, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.search.toStdString());
        child<QLineEdit>(view, QStringLiteral("kelvra.macAppFilter.search"))->setText(test.search);
        EXPECT_EQ(shown(view, curlRow), test.curl);
        EXPECT_EQ(shown(view, gitRow), test.git);
        // The empty-list text belongs to a policy without rules. A search without hits, as in the
        // last case, hides both rows and still does not show it.
        EXPECT_FALSE(shown(view, QStringLiteral("kelvra.macAppFilter.rules.empty")));
    }
}
