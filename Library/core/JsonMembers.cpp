/*
 * Reads JSON by checking the type before each access, so a mismatch gives an empty result instead
 * of nlohmann's type exception.
 */
#include "Library/core/JsonMembers.h"

#include <nlohmann/json.hpp>

namespace kelvra::JsonMembers {

const nlohmann::json* find(const nlohmann::json& object, const char* key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    // Points into `object`, so it is usable only while that object lives and keeps the member.
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> string(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* member = find(object, key);
    return member ? asString(*member) : std::nullopt;
}

std::optional<QString> asString(const nlohmann::json& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<double> asNumber(const nlohmann::json& value)
{
    // Integers count too; beyond 2^53 the double may be rounded.
    return value.is_number() ? std::optional(value.get<double>()) : std::nullopt;
}

} // namespace kelvra::JsonMembers
