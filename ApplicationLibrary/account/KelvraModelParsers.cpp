#include "ApplicationLibrary/account/KelvraModelParsers.h"

#include "ApplicationLibrary/account/KelvraInternetDate.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace kelvra::KelvraModelParsers {
namespace {

const nlohmann::json* member(const nlohmann::json& object, const char* key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> text(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = member(object, key);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> integer(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return value->get<qint64>();
    }
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<quint64>();
        if (unsignedValue > quint64(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return qint64(unsignedValue);
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Exactly integral and inside the 64-bit range (2^63 itself is not).
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0) {
            return qint64(number);
        }
    }
    return std::nullopt;
}

} // namespace

AuthSession parseSession(const nlohmann::json& object)
{
    AuthSession session;
    session.token = text(object, "session_token").value_or(text(object, "token").value_or(QString()));
    std::optional<QString> email;
    if (const nlohmann::json* user = member(object, "user"); user && user->is_object()) {
        email = text(*user, "email");
    }
    session.email = email.value_or(text(object, "email").value_or(QString()));
    session.expiresAt = parseDate(member(object, "session_expires_at"));
    if (!session.expiresAt) {
        session.expiresAt = parseDate(member(object, "expires_at"));
    }
    return session;
}

KelvraAccountDetails parseAccountDetails(const nlohmann::json& object)
{
    KelvraAccountDetails details;
    if (const nlohmann::json* devices = member(object, "devices"); devices && devices->is_array()) {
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
    details.deviceLimit = std::max<qint64>(1, integer(object, "device_limit").value_or(3));
    return details;
}

std::optional<KelvraAccountDevice> parseDevice(const nlohmann::json& object)
{
    const std::optional<QString> installId = text(object, "install_id");
    if (!installId || installId->isEmpty()) {
        return std::nullopt;
    }
    KelvraAccountDevice device;
    device.installId = *installId;
    device.deviceName = text(object, "device_name").value_or(QString());
    device.appVersion = text(object, "app_version").value_or(QString());
    device.lastSeenAt = parseDate(member(object, "last_seen_at"));
    return device;
}

std::optional<QDateTime> parseDate(const nlohmann::json* value)
{
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(value->get<std::string>());
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (auto date = KelvraInternetDate::parse(text, KelvraInternetDate::Fraction::refused)) {
        return date;
    }
    return KelvraInternetDate::parse(text, KelvraInternetDate::Fraction::allowed);
}

} // namespace kelvra::KelvraModelParsers
