#pragma once
// How the tunnel routes: everything through it, one country's destinations direct, or the
// user's own destination rules.

#include <QString>

#include <array>
#include <optional>

namespace kelvra {

// chinaDirect keeps its name for every direct country.
enum class KelvraRoutingMode { fullVPN, chinaDirect, customRules };

inline constexpr std::array allRoutingModes { KelvraRoutingMode::fullVPN, KelvraRoutingMode::chinaDirect,
    KelvraRoutingMode::customRules };

QString rawValue(KelvraRoutingMode mode);
std::optional<KelvraRoutingMode> routingModeFromRawValue(const QString& text);

} // namespace kelvra
