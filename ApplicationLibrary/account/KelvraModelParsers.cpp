/*
 * Turns the service's JSON answers into session, account and device records. The account parser
 * builds on the other two: it runs the device parser on the entries of the list and the session
 * parser on the same top-level object. Dates go through one shared helper that accepts a missing
 * member, so lookups can be passed to it directly.
 */
#include "ApplicationLibrary/account/KelvraModelParsers.h"

#include "ApplicationLibrary/account/KelvraInternetDate.h"
#include "Library/core/JsonMembers.h"
#include "Library/core/JsonNumbers.h"

#include <nlohmann/json.hpp>

namespace kelvra::KelvraModelParsers {
namespace {

// A JSON number that is exactly a whole number of 64 bits.
std::optional<qint64> integer(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = JsonMembers::find(object, key);
    return value ? JsonNumbers::int64(*value, JsonNumbers::Fraction::refuse) : std::nullopt;
}

} // namespace

AuthSession parseSession(const nlohmann::json& object)
{
    AuthSession session;
    // "token" counts only when "session_token" yields no string; the text itself is not checked,
    // so callers must expect an empty token.
    session.token = JsonMembers::string(object, "session_token").value_or(JsonMembers::string(object, "token").value_or(QString()));
    std::optional<QString> email;
    // A "user" that is not an object is passed over, and the top-level "email" is used.
    if (const nlohmann::json* user = JsonMembers::find(object, "user"); user && user->is_object()) {
        email = JsonMembers::string(*user, "email");
    }
    session.email = email.value_or(JsonMembers::string(object, "email").value_or(QString()));
    session.expiresAt = parseDate(JsonMembers::find(object, "session_expires_at"));
    // Unlike the token, the fallback here also covers a value that is present but is not a
    // readable date.
    if (!session.expiresAt) {
        session.expiresAt = parseDate(JsonMembers::find(object, "expires_at"));
    }
    return session;
}

KelvraAccountDetails parseAccountDetails(const nlohmann::json& object)
{
    KelvraAccountDetails details;
    if (const nlohmann::json* devices = JsonMembers::find(object, "devices"); devices && devices->is_array()) {
        // One entry that is not an object empties the whole list, while an object without an
        // installation id loses only itself: [{"install_id":"A"}, 7] gives no device,
        // [{"install_id":"A"}, {}] gives one.
        const bool allObjects = std::all_of(devices->begin(), devices->end(), [](const nlohmann::json& entry) { return entry.is_object(); });
        if (allObjects) {
            for (const nlohmann::json& entry : *devices) {
                if (auto device = parseDevice(entry)) {
                    details.devices.append(*device);
                }
            }
        }
    }
    details.session = parseSession(object);
    // The default is applied before the lower bound: a missing or fractional limit such as 2.5
    // gives 3, while 0 or -2 gives 1.
    details.deviceLimit = std::max<qint64>(1, integer(object, "device_limit").value_or(3));
    return details;
}

// The installation id is the one required member; the other texts default to empty and the date to
// none.
std::optional<KelvraAccountDevice> parseDevice(const nlohmann::json& object)
{
    const std::optional<QString> installId = JsonMembers::string(object, "install_id");
    if (!installId || installId->isEmpty()) {
        return std::nullopt;
    }
    KelvraAccountDevice device;
    device.installId = *installId;
    device.deviceName = JsonMembers::string(object, "device_name").value_or(QString());
    device.appVersion = JsonMembers::string(object, "app_version").value_or(QString());
    device.lastSeenAt = parseDate(JsonMembers::find(object, "last_seen_at"));
    return device;
}

std::optional<QDateTime> parseDate(const nlohmann::json* value)
{
    const std::optional<QString> text = value ? JsonMembers::asString(*value) : std::nullopt;
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    // A text with fractional seconds fails this first try and is read by the second; one without a
    // time zone fails both.
    if (auto date = KelvraInternetDate::parse(*text, KelvraInternetDate::Fraction::refused)) {
        return date;
    }
    return KelvraInternetDate::parse(*text, KelvraInternetDate::Fraction::allowed);
}

} // namespace kelvra::KelvraModelParsers
