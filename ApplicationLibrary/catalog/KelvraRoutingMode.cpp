#include "ApplicationLibrary/catalog/KelvraRoutingMode.h"

#include "Library/core/KelvraRawValueTable.h"

namespace kelvra {
namespace {

constexpr KelvraRawValueTable<KelvraRoutingMode, 3> table { {
    std::pair { KelvraRoutingMode::fullVPN, "fullVPN" },
    std::pair { KelvraRoutingMode::chinaDirect, "chinaDirect" },
    std::pair { KelvraRoutingMode::customRules, "customRules" },
} };

} // namespace

QString rawValue(KelvraRoutingMode mode) { return table.rawValue(mode); }

std::optional<KelvraRoutingMode> routingModeFromRawValue(const QString& text) { return table.fromRawValue(text); }

} // namespace kelvra
