#pragma once
// What a per-application rule does with the connections of its program.

#include <QString>

#include <array>
#include <optional>

namespace kelvra {

enum class KelvraAppFilterAction {
    // No route of its own: the program's traffic follows the routing mode.
    followRoutingMode,
    vpn,
    direct,
    block,
};

// In the order pickers list them.
inline constexpr std::array allAppFilterActions { KelvraAppFilterAction::followRoutingMode, KelvraAppFilterAction::vpn,
    KelvraAppFilterAction::direct, KelvraAppFilterAction::block };

// The stored form: "followRoutingMode", "vpn", "direct", "block".
QString rawValue(KelvraAppFilterAction action);
std::optional<KelvraAppFilterAction> appFilterActionFromRawValue(const QString& text);

} // namespace kelvra
