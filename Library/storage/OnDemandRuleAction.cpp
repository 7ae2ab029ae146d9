/*
 * Supplies the on-demand actions in editor order, their English names and explanations, and the
 * way back from a stored number. The case list also serves as the set of numbers accepted from
 * storage.
 */
#include "Library/storage/OnDemandRuleAction.h"

namespace kelvra::OnDemandRuleActions {

// An action left out of this list would be missing from the editor and also be refused by fromRaw
// when a stored rule is read.
QList<OnDemandRuleAction> allCases()
{
    return { OnDemandRuleAction::connect, OnDemandRuleAction::disconnect, OnDemandRuleAction::evaluateConnection, OnDemandRuleAction::ignore };
}

QString name(OnDemandRuleAction action)
{
    switch (action) {
    case OnDemandRuleAction::connect:
        return QStringLiteral("Connect");
    case OnDemandRuleAction::disconnect:
        return QStringLiteral("Disconnect");
    case OnDemandRuleAction::evaluateConnection:
        return QStringLiteral("Evaluate Connection");
    // Handled by the return after the switch, which also covers a value outside the enumeration.
    case OnDemandRuleAction::ignore:
        break;
    }
    return QStringLiteral("Ignore");
}

QString actionDescription(OnDemandRuleAction action)
{
    switch (action) {
    case OnDemandRuleAction::connect:
        return QStringLiteral("Start the VPN when the rule matches.");
    case OnDemandRuleAction::disconnect:
        return QStringLiteral("Stop the VPN when the rule matches and keep it from starting by itself.");
    case OnDemandRuleAction::evaluateConnection:
        return QStringLiteral("Decide by the network's DNS search domains, using the connection rules.");
    case OnDemandRuleAction::ignore:
        break;
    }
    return QStringLiteral("Leave the VPN as it is when the rule matches.");
}

// Compares in 64 bits, so a large stored number is not cut down to one that matches an action.
std::optional<OnDemandRuleAction> fromRaw(qint64 raw)
{
    for (OnDemandRuleAction action : allCases()) {
        if (int(action) == raw) {
            return action;
        }
    }
    return std::nullopt;
}

} // namespace kelvra::OnDemandRuleActions
