#pragma once
// Reads the service's answers into the session and account records. Never fails: a missing
// or mistyped value takes its default, and only a device without an installation id is
// dropped. A text is a JSON string only; an integer is a JSON number that converts exactly.

#include "ApplicationLibrary/account/AuthSession.h"
#include "ApplicationLibrary/account/KelvraAccountDetails.h"
#include "ApplicationLibrary/account/KelvraAccountDevice.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace kelvra::KelvraModelParsers {

// token: "session_token", else "token"; email: "user"."email", else "email";
// expiresAt: "session_expires_at", else "expires_at".
AuthSession parseSession(const nlohmann::json& object);
// devices (all entries objects, else none), the session of the same object, and
// "device_limit" (3 when missing, at least 1).
KelvraAccountDetails parseAccountDetails(const nlohmann::json& object);
std::optional<KelvraAccountDevice> parseDevice(const nlohmann::json& object);
// A non-empty string holding an internet date-time, with or without fractional seconds.
std::optional<QDateTime> parseDate(const nlohmann::json* value);

} // namespace kelvra::KelvraModelParsers
