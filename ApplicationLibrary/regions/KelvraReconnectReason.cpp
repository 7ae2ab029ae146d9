/*
 * Both directions between a reconnect reason and its journal text go through one constant table,
 * so they cannot disagree.
 */
#include "ApplicationLibrary/regions/KelvraReconnectReason.h"

#include "Library/core/KelvraRawValueTable.h"

namespace kelvra {
namespace {

// The size is part of the type: a new enumerator needs a pair here, a larger count and an entry in
// allReconnectReasons.
constexpr KelvraRawValueTable<KelvraReconnectReason, 3> kReconnectReasonTable { {
    std::pair { KelvraReconnectReason::appFilter, "app_filter" },
    std::pair { KelvraReconnectReason::regionChange, "region_change" },
    std::pair { KelvraReconnectReason::subscriptionProfileUpdate, "subscription_profile_update" },
} };

} // namespace

QString rawValue(KelvraReconnectReason reason) { return kReconnectReasonTable.rawValue(reason); }

std::optional<KelvraReconnectReason> reconnectReasonFromRawValue(const QString& text) { return kReconnectReasonTable.fromRawValue(text); }

} // namespace kelvra
