#pragma once
// What an on-demand rule does when it matches, with the name and explanation the rule editor
// shows. Stored by its raw value; the order of allCases is the editor's.

#include <QList>
#include <QString>

#include <optional>

namespace kelvra {

enum class OnDemandRuleAction : int { connect = 0, disconnect = 1, evaluateConnection = 2, ignore = 3 };

namespace OnDemandRuleActions {

QList<OnDemandRuleAction> allCases();
QString name(OnDemandRuleAction action);
QString actionDescription(OnDemandRuleAction action);
// The action of a stored raw value; none for a value no action has.
std::optional<OnDemandRuleAction> fromRaw(qint64 raw);

} // namespace OnDemandRuleActions

} // namespace kelvra
