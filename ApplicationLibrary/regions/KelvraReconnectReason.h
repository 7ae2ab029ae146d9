#pragma once
// Why a running tunnel is restarted; the raw value names the cause in the journal.

#include <QString>

#include <array>
#include <optional>

namespace kelvra {

enum class KelvraReconnectReason {
    // The per-application rules changed.
    appFilter,
    // The user selected another region.
    regionChange,
    // The account's VPN profiles changed and a start-up preparation installed a changed
    // engine profile.
    subscriptionProfileUpdate,
};

inline constexpr std::array allReconnectReasons { KelvraReconnectReason::appFilter, KelvraReconnectReason::regionChange,
    KelvraReconnectReason::subscriptionProfileUpdate };

QString rawValue(KelvraReconnectReason reason);
std::optional<KelvraReconnectReason> reconnectReasonFromRawValue(const QString& text);

} // namespace kelvra
