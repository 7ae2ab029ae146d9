/*
 * Supplies the interface types an on-demand rule can choose, their English names and the way back
 * from a stored number.
 */
#include "Library/storage/OnDemandRuleInterfaceType.h"

namespace kelvra::OnDemandRuleInterfaceTypes {

QList<OnDemandRuleInterfaceType> availableCases()
{
    return { OnDemandRuleInterfaceType::any, OnDemandRuleInterfaceType::ethernet, OnDemandRuleInterfaceType::wifi };
}

QString name(OnDemandRuleInterfaceType type)
{
    switch (type) {
    case OnDemandRuleInterfaceType::any:
        return QStringLiteral("Any");
    case OnDemandRuleInterfaceType::ethernet:
        return QStringLiteral("Ethernet");
    case OnDemandRuleInterfaceType::wifi:
        break;
    }
    return QStringLiteral("Wi-Fi");
}

// Accepts just the types in availableCases, so 1 gives ethernet, while 3 or -1 gives none and
// makes the stored rule unreadable.
std::optional<OnDemandRuleInterfaceType> fromRaw(qint64 raw)
{
    for (OnDemandRuleInterfaceType type : availableCases()) {
        if (int(type) == raw) {
            return type;
        }
    }
    return std::nullopt;
}

} // namespace kelvra::OnDemandRuleInterfaceTypes
