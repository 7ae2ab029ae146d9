#pragma once
// Strict reading of JSON values and of members of a JSON object, for the service's answers
// and the product's own files: a member that is missing, or a value of another JSON type,
// reads as absent.

#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace kelvra::JsonMembers {

// The member, or nullptr when it is missing; also nullptr when `object` is no object.
const nlohmann::json* find(const nlohmann::json& object, const char* key);
std::optional<QString> string(const nlohmann::json& object, const char* key);

// The text of a JSON string.
std::optional<QString> asString(const nlohmann::json& value);
// Any JSON number, as a double.
std::optional<double> asNumber(const nlohmann::json& value);

} // namespace kelvra::JsonMembers
