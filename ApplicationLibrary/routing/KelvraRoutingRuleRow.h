#pragma once
// One custom rule in the routing screen's list: its stored value, its action, and a row of
// buttons to edit it, move it up or down and delete it. The row shows; its owner acts.

#include "ApplicationLibrary/catalog/KelvraRoutingRule.h"

#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraRoutingRuleRow : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> edit;
        std::function<void()> moveUp;
        std::function<void()> moveDown;
        std::function<void()> remove;
    };

    static constexpr int spacing = 10;
    static constexpr int verticalPadding = 14;
    static constexpr int buttonSpacing = 20;
    static constexpr int symbolSide = 22;

    // objectName "kelvra.routing.rule.row.<rule id>"; its buttons are
    // "kelvra.routing.rule.edit", ".moveUp", ".moveDown" and ".delete".
    KelvraRoutingRuleRow(const KelvraRoutingRule& rule, bool first, bool last, Actions actions, QWidget* parent = nullptr);

    static QString objectNameFor(const QUuid& id);
    // The caption of an action: "VPN" as it stands, the others in the interface language.
    static QString actionTitle(KelvraRoutingAction action);

    const KelvraRoutingRule& rule() const { return m_rule; }

private:
    KelvraRoutingRule m_rule;
};

} // namespace kelvra
