// The routing screen's rule form on its own: its defaults, editing a rule and going back to
// adding, and a change signal only for a real change.

#include "ApplicationLibrary/routing/KelvraRoutingRuleForm.h"
#include "tests/support/QStringPrinting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelvra;

TEST(RoutingRuleForm, EditingTakesTheRulesValuesAndStoppingKeepsKindAndAction)
{
    KelvraRoutingRuleForm form;
    EXPECT_EQ(form.kind(), KelvraRoutingRule::Kind::domainSuffix);
    EXPECT_EQ(form.action(), KelvraRoutingAction::vpn);
    EXPECT_TRUE(form.value().isEmpty());
    EXPECT_FALSE(form.editingID());
    EXPECT_FALSE(form.pendingDelete());

    // Kind and action both differ from the form's defaults checked above (domain against
    // domainSuffix, block against vpn), so the checks after stopEditing can tell a kept value from
    // a reset one.
    const KelvraRoutingRule rule = KelvraRoutingRule::validated(KelvraRoutingRule::Kind::domain, QStringLiteral("example.com"),
        KelvraRoutingAction::block);
    // Attached before editing starts, so it also records the signals of editing and stopping. The
    // last check therefore compares with a count taken later instead of zero.
    QSignalSpy changes(&form, &KelvraRoutingRuleForm::changed);
    form.startEditing(rule);
    EXPECT_EQ(form.editingID(), rule.id);
    EXPECT_EQ(form.kind(), KelvraRoutingRule::Kind::domain);
    EXPECT_EQ(form.action(), KelvraRoutingAction::block);
    EXPECT_EQ(form.value(), QStringLiteral("example.com"));

    form.stopEditing();
    EXPECT_FALSE(form.editingID());
    EXPECT_TRUE(form.value().isEmpty());
    EXPECT_EQ(form.kind(), KelvraRoutingRule::Kind::domain) << "the next rule starts from the same kind";
    EXPECT_EQ(form.action(), KelvraRoutingAction::block);

    // The three calls below set what the form already holds: the kind left by the edited rule, no
    // focus and no pending deletion.
    const qsizetype before = changes.size();
    form.setKind(KelvraRoutingRule::Kind::domain);
    form.setRuleFieldFocused(false);
    form.setPendingDelete(std::nullopt);
    EXPECT_EQ(changes.size(), before) << "nothing changed, nothing said";
}
