/*
 * Converts routing actions to their texts and back through one table, so both directions agree; a
 * new action needs an entry here, a larger table size and a place in allRoutingActions.
 */
#include "ApplicationLibrary/catalog/KelvraRoutingAction.h"

#include "Library/core/KelvraRawValueTable.h"

namespace kelvra {
namespace {

constexpr KelvraRawValueTable<KelvraRoutingAction, 3> kRoutingActionTable { {
    std::pair { KelvraRoutingAction::vpn, "vpn" },
    std::pair { KelvraRoutingAction::direct, "direct" },
    std::pair { KelvraRoutingAction::block, "block" },
} };

} // namespace

QString rawValue(KelvraRoutingAction action) { return kRoutingActionTable.rawValue(action); }

std::optional<KelvraRoutingAction> routingActionFromRawValue(const QString& text) { return kRoutingActionTable.fromRawValue(text); }

} // namespace kelvra
