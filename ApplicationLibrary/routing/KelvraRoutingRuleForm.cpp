/*
 * Holds the form's values and announces real changes through one signal.
 */
#include "ApplicationLibrary/routing/KelvraRoutingRuleForm.h"

namespace kelvra {

// An equal value stays silent, so a listener that writes the same value back starts no loop.
template <typename T>
void KelvraRoutingRuleForm::update(T& field, T value)
{
    if (field != value) {
        field = std::move(value);
        Q_EMIT changed();
    }
}

void KelvraRoutingRuleForm::setKind(KelvraRoutingRule::Kind kind) { update(m_kind, kind); }

void KelvraRoutingRuleForm::setAction(KelvraRoutingAction action) { update(m_action, action); }

void KelvraRoutingRuleForm::setValue(const QString& value) { update(m_value, value); }

void KelvraRoutingRuleForm::setPendingDelete(std::optional<KelvraRoutingRule> rule) { update(m_pendingDelete, std::move(rule)); }

void KelvraRoutingRuleForm::setRuleFieldFocused(bool focused) { update(m_ruleFieldFocused, focused); }

// Each differing field emits on its own, up to four times, so a listener can see the new id beside
// the old value.
void KelvraRoutingRuleForm::startEditing(const KelvraRoutingRule& rule)
{
    update(m_editingID, std::optional(rule.id));
    setKind(rule.kind);
    setAction(rule.action);
    setValue(rule.value);
}

void KelvraRoutingRuleForm::stopEditing()
{
    update(m_editingID, std::optional<QUuid>());
    setValue(QString());
}

} // namespace kelvra
