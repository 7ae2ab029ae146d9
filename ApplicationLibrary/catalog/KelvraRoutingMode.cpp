/*
 * Converts routing modes to their texts and back through one table. KelvraRoutingPolicy writes
 * these texts under "mode" in its JSON, so renaming one changes the form in which policies are
 * stored.
 */
#include "ApplicationLibrary/catalog/KelvraRoutingMode.h"

#include "Library/core/KelvraRawValueTable.h"

namespace kelvra {
namespace {

constexpr KelvraRawValueTable<KelvraRoutingMode, 3> kRoutingModeTable { {
    std::pair { KelvraRoutingMode::fullVPN, "fullVPN" },
    std::pair { KelvraRoutingMode::chinaDirect, "chinaDirect" },
    std::pair { KelvraRoutingMode::customRules, "customRules" },
} };

} // namespace

QString rawValue(KelvraRoutingMode mode) { return kRoutingModeTable.rawValue(mode); }

std::optional<KelvraRoutingMode> routingModeFromRawValue(const QString& text) { return kRoutingModeTable.fromRawValue(text); }

} // namespace kelvra
