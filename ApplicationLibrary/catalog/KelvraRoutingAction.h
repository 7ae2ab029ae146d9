#pragma once
// What happens to traffic that a custom rule matches.

#include <QString>

#include <array>
#include <optional>

namespace kelvra {

enum class KelvraRoutingAction { vpn, direct, block };

inline constexpr std::array allRoutingActions { KelvraRoutingAction::vpn, KelvraRoutingAction::direct,
    KelvraRoutingAction::block };

QString rawValue(KelvraRoutingAction action);
std::optional<KelvraRoutingAction> routingActionFromRawValue(const QString& text);

} // namespace kelvra
