/*
 * Converts filter actions to their stored text and back through a single table, so both directions
 * use the same pairs.
 */
#include "Library/storage/KelvraAppFilterAction.h"

#include "Library/core/KelvraRawValueTable.h"

namespace kelvra {
namespace {

// A new action needs a pair here and a larger size; changing a text stops previously stored values
// from matching.
constexpr KelvraRawValueTable<KelvraAppFilterAction, 4> kRawValues { {
    std::pair { KelvraAppFilterAction::followRoutingMode, "followRoutingMode" },
    std::pair { KelvraAppFilterAction::vpn, "vpn" },
    std::pair { KelvraAppFilterAction::direct, "direct" },
    std::pair { KelvraAppFilterAction::block, "block" },
} };

} // namespace

QString rawValue(KelvraAppFilterAction action) { return kRawValues.rawValue(action); }

std::optional<KelvraAppFilterAction> appFilterActionFromRawValue(const QString& text) { return kRawValues.fromRawValue(text); }

} // namespace kelvra
