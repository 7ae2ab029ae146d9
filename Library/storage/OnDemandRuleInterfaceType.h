#pragma once
// The network interface an on-demand rule is limited to; the first case means any interface.
// Stored by its raw value.

#include <QList>
#include <QString>

#include <optional>

namespace kelvra {

enum class OnDemandRuleInterfaceType : int { any = 0, ethernet = 1, wifi = 2 };

namespace OnDemandRuleInterfaceTypes {

// The cases offered for choice, in the editor's order.
QList<OnDemandRuleInterfaceType> availableCases();
QString name(OnDemandRuleInterfaceType type);
std::optional<OnDemandRuleInterfaceType> fromRaw(qint64 raw);

} // namespace OnDemandRuleInterfaceTypes

} // namespace kelvra
