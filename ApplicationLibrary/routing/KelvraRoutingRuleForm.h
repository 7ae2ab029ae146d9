#pragma once
// The routing screen's custom-rule form: the kind, action and value being typed, the rule it
// edits (none while it adds a new one), whether the value field has the focus, and the rule
// waiting for the delete confirmation. It starts with a domain-suffix rule through the VPN
// and an empty value. The routing screen's view model puts the form's rule into its draft.
// Main thread.

#include "ApplicationLibrary/catalog/KelvraRoutingRule.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace kelvra {

class KelvraRoutingRuleForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::KelvraRoutingRule::Kind kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(kelvra::KelvraRoutingAction action READ action WRITE setAction NOTIFY changed)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(std::optional<QUuid> editingID READ editingID NOTIFY changed)
    Q_PROPERTY(std::optional<kelvra::KelvraRoutingRule> pendingDelete READ pendingDelete NOTIFY changed)
    Q_PROPERTY(bool ruleFieldFocused READ ruleFieldFocused WRITE setRuleFieldFocused NOTIFY changed)

public:
    using QObject::QObject;

    KelvraRoutingRule::Kind kind() const { return m_kind; }
    void setKind(KelvraRoutingRule::Kind kind);
    KelvraRoutingAction action() const { return m_action; }
    void setAction(KelvraRoutingAction action);
    const QString& value() const { return m_value; }
    void setValue(const QString& value);
    // The rule the form edits; absent while it adds a new one.
    const std::optional<QUuid>& editingID() const { return m_editingID; }
    // The rule waiting for the delete confirmation.
    const std::optional<KelvraRoutingRule>& pendingDelete() const { return m_pendingDelete; }
    void setPendingDelete(std::optional<KelvraRoutingRule> rule);
    bool ruleFieldFocused() const { return m_ruleFieldFocused; }
    void setRuleFieldFocused(bool focused);

    // The form shows `rule` and edits it.
    void startEditing(const KelvraRoutingRule& rule);
    // The form adds a new rule again, with an empty value; kind and action stay.
    void stopEditing();

Q_SIGNALS:
    // Any of the form's values changed.
    void changed();

private:
    template <typename T>
    void update(T& field, T value);

    KelvraRoutingRule::Kind m_kind = KelvraRoutingRule::Kind::domainSuffix;
    KelvraRoutingAction m_action = KelvraRoutingAction::vpn;
    QString m_value;
    std::optional<QUuid> m_editingID;
    std::optional<KelvraRoutingRule> m_pendingDelete;
    bool m_ruleFieldFocused = false;
};

} // namespace kelvra
