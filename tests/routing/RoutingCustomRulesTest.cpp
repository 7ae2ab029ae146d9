// The custom-rules editor driven through its controls: adding, validating, editing,
// moving and deleting rules, and what the form keeps between them. One table: each case
// starts on a fresh screen in the custom-rules mode.

#include "tests/routing/RoutingScreenTestSupport.h"

#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/routing/KelvraRoutingRuleRow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

using Kind = KelvraRoutingRule::Kind;
using Action = KelvraRoutingAction;

const QString kCancel = QStringLiteral("kelvra.routing.rule.cancel");

// Drives one open screen for a case and reads the draft behind it. It holds references to the
// fixture and to the view the fixture opened, so the fixture must outlive it.
class Editor {
public:
    explicit Editor(RoutingScreenFixture& fixture) : m_fixture(fixture), m_view(fixture.open())
    {
        press(m_view, kCustom);
    }

    KelvraAppFilterView& view() { return m_view; }
    KelvraAppFilterViewModel& model() { return m_fixture.model(); }
    QLineEdit* field() { return child<QLineEdit>(m_view, kRuleValue); }

    void choose(const QString& picker, int data)
    {
        // Picks the entry by its stored data, not by its position or translated text. A value that
        // the picker lacks makes findData return -1, which leaves the picker with no selection.
        auto* combo = child<QComboBox>(m_view, picker);
        combo->setCurrentIndex(combo->findData(data));
    }
    void type(const QString& value)
    {
        // keyClicks adds to what is already in the field, so the old text goes first.
        // QLineEdit::clear() emits textChanged but not textEdited, so the form's value is emptied
        // by hand as well and does not depend on the signal the view listens to.
        field()->clear();
        model().form().setValue(QString());
        QTest::keyClicks(field(), value);
    }
    void add(Kind kind, const QString& value, Action action) { addRule(m_view, kind, value, action); }
    QStringList values() const
    {
        QStringList all;
        for (const KelvraRoutingRule& rule : m_fixture.model().draft().rules) {
            all.append(rule.value);
        }
        return all;
    }
    // Maps a position in the draft to its row through the rule's id. The draft is read on each
    // call, so after a move the same index gives the row of another rule. An index past the end
    // gives null; a negative one is not checked for.
    KelvraRoutingRuleRow* row(int index)
    {
        const QList<KelvraRoutingRule>& rules = model().draft().rules;
        return index < rules.size() ? child<KelvraRoutingRuleRow>(m_view, KelvraRoutingRuleRow::objectNameFor(rules[index].id)) : nullptr;
    }
    void pressInRow(int index, const QString& button)
    {
        KelvraRoutingRuleRow* target = row(index);
        // This ASSERT ends only pressInRow, so the case that called it goes on to its next line.
        ASSERT_NE(target, nullptr);
        press(*target, button);
        QApplication::processEvents();
    }
    QString saveTitle() { return child<KelvraTextButton>(m_view, kRuleSave)->title(); }

private:
    RoutingScreenFixture& m_fixture;
    KelvraAppFilterView& m_view;
};

} // namespace

TEST(RoutingCustomRules, TheEditorKeepsTheDraftsRulesAndItsFormConsistent)
{
    // Each case is a name for the failure trace and a function that gets a fresh editor. The
    // functions return void, which the ASSERT macros inside them require.
    const struct {
        const char* name;
        std::function<void(Editor&)> run;
    } cases[] = {
        { "a typed domain is stored trimmed and in lower case",
            [](Editor& editor) {
                EXPECT_TRUE(shown(editor.view(), QStringLiteral("kelvra.routing.rules.empty")));
                // The two leading blanks, the trailing one and the capitals must all be gone in
                // the draft: "  Example.COM " becomes "example.com".
                editor.add(Kind::domain, QStringLiteral("  Example.COM "), Action::direct);
                // Fatal, because the lines below take the first rule and the first row, which need
                // a list that is not empty.
                ASSERT_EQ(editor.values(), QStringList { QStringLiteral("example.com") });
                const KelvraRoutingRule rule = editor.model().draft().rules.first();
                EXPECT_EQ(rule.kind, Kind::domain);
                EXPECT_EQ(rule.action, Action::direct);
                EXPECT_EQ(shownText(*editor.row(0), QStringLiteral("kelvra.routing.rule.valueText")), QStringLiteral("example.com"));
                EXPECT_EQ(shownText(*editor.row(0), QStringLiteral("kelvra.routing.rule.actionText")), QStringLiteral("Direct connection"));
                EXPECT_FALSE(shown(editor.view(), QStringLiteral("kelvra.routing.rules.empty")));
                EXPECT_TRUE(editor.field()->text().isEmpty());
            } },
        { "an invalid value shows the error and keeps the form and the editing",
            [](Editor& editor) {
                // A valid rule is stored and opened for editing first, so the failed save has both
                // an editing state and an old value that it could wrongly disturb.
                editor.add(Kind::ipCIDR, QStringLiteral("10.0.0.0/8"), Action::block);
                editor.pressInRow(0, QStringLiteral("kelvra.routing.rule.edit"));
                // An IPv4 prefix goes up to 32, so /99 is refused although the address part is
                // well formed.
                editor.type(QStringLiteral("10.0.0.0/99"));
                press(editor.view(), kRuleSave);
                EXPECT_EQ(shownText(editor.view(), kError), QStringLiteral("Enter a valid domain or IP/CIDR"));
                EXPECT_EQ(editor.field()->text(), QStringLiteral("10.0.0.0/99"));
                // The form still points at the same rule after the refused save, so the user can
                // correct the value and save again.
                EXPECT_EQ(editor.model().form().editingID(), editor.model().draft().rules.first().id);
                EXPECT_EQ(editor.saveTitle(), QStringLiteral("Save rule"));
                EXPECT_EQ(editor.values(), QStringList { QStringLiteral("10.0.0.0/8") });
                // Cancelling the edit leaves the error where it is.
                press(editor.view(), kCancel);
                EXPECT_FALSE(editor.model().form().editingID().has_value());
                EXPECT_TRUE(editor.field()->text().isEmpty());
                EXPECT_TRUE(shown(editor.view(), kError));
            } },
        { "Return in the destination field adds nothing and ends the typing",
            [](Editor& editor) {
                // A widget has the keyboard focus only while its window is active, so the window
                // is activated and the events are run before the focus is checked.
                editor.view().activateWindow();
                editor.field()->setFocus();
                QApplication::processEvents();
                EXPECT_TRUE(editor.model().form().ruleFieldFocused());
                QTest::keyClicks(editor.field(), QStringLiteral("example.org"));
                QTest::keyClick(editor.field(), Qt::Key_Return);
                QApplication::processEvents();
                EXPECT_TRUE(editor.values().isEmpty());
                // Both sides are checked: the form's own focus flag and the widget's real focus
                // have to end together, while the typed text stays.
                EXPECT_FALSE(editor.model().form().ruleFieldFocused());
                EXPECT_FALSE(editor.field()->hasFocus());
                EXPECT_EQ(editor.field()->text(), QStringLiteral("example.org"));
            } },
        { "saving an edited rule keeps its place and returns to adding",
            [](Editor& editor) {
                // Three rules give the edited one a neighbour on each side, so a save that moved
                // it to either end would show in the order.
                editor.add(Kind::domainSuffix, QStringLiteral("one.test"), Action::vpn);
                editor.add(Kind::domainSuffix, QStringLiteral("two.test"), Action::vpn);
                editor.add(Kind::domainSuffix, QStringLiteral("three.test"), Action::vpn);
                editor.pressInRow(1, QStringLiteral("kelvra.routing.rule.edit"));
                EXPECT_EQ(editor.field()->text(), QStringLiteral("two.test"));
                EXPECT_TRUE(shown(editor.view(), kCancel));
                // Kind, action and value all change in one edit, so the save has to carry over
                // every part of the form and not just the text.
                editor.choose(QStringLiteral("kelvra.routing.rule.kind"), int(Kind::domain));
                editor.choose(QStringLiteral("kelvra.routing.rule.action"), int(Action::block));
                editor.type(QStringLiteral("Second.Test"));
                press(editor.view(), kRuleSave);
                // "Second.Test" lands at index 1 in lower case: an edited value is normalized the
                // same way as an added one.
                EXPECT_EQ(editor.values(), (QStringList { QStringLiteral("one.test"), QStringLiteral("second.test"), QStringLiteral("three.test") }));
                EXPECT_EQ(editor.model().draft().rules[1].action, Action::block);
                EXPECT_EQ(editor.saveTitle(), QStringLiteral("Add rule"));
                EXPECT_FALSE(shown(editor.view(), kCancel));
                EXPECT_TRUE(editor.field()->text().isEmpty());
                // Only the value is emptied after a save. The form keeps the kind and action last
                // used, here domain and block, ready for the next rule, and the picker below must
                // agree with the form.
                EXPECT_EQ(editor.model().form().kind(), Kind::domain);
                EXPECT_EQ(editor.model().form().action(), Action::block);
                EXPECT_EQ(child<QComboBox>(editor.view(), QStringLiteral("kelvra.routing.rule.action"))->currentData().toInt(), int(Action::block));
            } },
        { "the ends of the list cannot move further",
            [](Editor& editor) {
                // A single rule is both the first and the last, so neither direction is open to
                // it.
                editor.add(Kind::domainSuffix, QStringLiteral("only.test"), Action::vpn);
                EXPECT_FALSE(enabled(*editor.row(0), QStringLiteral("kelvra.routing.rule.moveUp")));
                EXPECT_FALSE(enabled(*editor.row(0), QStringLiteral("kelvra.routing.rule.moveDown")));
                editor.add(Kind::domainSuffix, QStringLiteral("last.test"), Action::vpn);
                // With two rules each row loses one direction only: index 0 can go down and index
                // 1 can go up.
                EXPECT_FALSE(enabled(*editor.row(0), QStringLiteral("kelvra.routing.rule.moveUp")));
                EXPECT_TRUE(enabled(*editor.row(0), QStringLiteral("kelvra.routing.rule.moveDown")));
                EXPECT_TRUE(enabled(*editor.row(1), QStringLiteral("kelvra.routing.rule.moveUp")));
                EXPECT_FALSE(enabled(*editor.row(1), QStringLiteral("kelvra.routing.rule.moveDown")));
                // Moving index 1 up swaps the pair, so "only.test", "last.test" becomes
                // "last.test", "only.test".
                editor.pressInRow(1, QStringLiteral("kelvra.routing.rule.moveUp"));
                EXPECT_EQ(editor.values(), (QStringList { QStringLiteral("last.test"), QStringLiteral("only.test") }));
            } },
        { "deleting the edited rule ends the editing",
            [](Editor& editor) {
                editor.add(Kind::domainSuffix, QStringLiteral("keep.test"), Action::vpn);
                editor.add(Kind::domainSuffix, QStringLiteral("gone.test"), Action::direct);
                // The rule being edited is the one deleted, so the form would otherwise hold the
                // id of a rule that no longer exists.
                editor.pressInRow(1, QStringLiteral("kelvra.routing.rule.edit"));
                editor.pressInRow(1, QStringLiteral("kelvra.routing.rule.delete"));
                // The delete button only asks; the rule goes when the dialog is confirmed. The
                // check is fatal because the next press needs the dialog's button.
                ASSERT_NE(editor.view().confirmation(), nullptr);
                press(editor.view(), QStringLiteral("kelvra.routing.deleteConfirmation.confirm"));
                QApplication::processEvents();
                EXPECT_EQ(editor.values(), QStringList { QStringLiteral("keep.test") });
                EXPECT_FALSE(editor.model().form().editingID().has_value());
                EXPECT_TRUE(editor.field()->text().isEmpty());
                EXPECT_EQ(editor.saveTitle(), QStringLiteral("Add rule"));
                EXPECT_EQ(editor.view().confirmation(), nullptr);
            } },
        { "cancelling the confirmation keeps the list",
            [](Editor& editor) {
                editor.add(Kind::domainSuffix, QStringLiteral("stay.test"), Action::vpn);
                editor.pressInRow(0, QStringLiteral("kelvra.routing.rule.delete"));
                // Fatal, because the next line reads the dialog's fields through this pointer.
                ASSERT_NE(editor.view().confirmation(), nullptr);
                EXPECT_EQ(editor.view().confirmation()->fields().title, QStringLiteral("Delete rule?"));
                press(editor.view(), QStringLiteral("kelvra.routing.deleteConfirmation.cancel"));
                QApplication::processEvents();
                EXPECT_EQ(editor.values(), QStringList { QStringLiteral("stay.test") });
                // The remembered rule must be dropped along with the dialog, not merely left
                // undeleted.
                EXPECT_FALSE(editor.model().form().pendingDelete().has_value());
                EXPECT_EQ(editor.view().confirmation(), nullptr);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own fixture, so rules and form state do not pass from one to the
        // next. The editor is declared after the fixture and is therefore destroyed before it.
        RoutingScreenFixture fixture;
        Editor editor(fixture);
        // A fatal failure inside a case ends that case only; the check below and the remaining
        // cases still run.
        c.run(editor);
        // Nothing reaches the stored policy before Apply.
        EXPECT_TRUE(fixture.routing().policy().rules.isEmpty());
    }
}
