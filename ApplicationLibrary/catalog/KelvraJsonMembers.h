#pragma once
// Strict reading of members of a JSON object for the routing policy document: a member that
// is missing or of another JSON type reads as absent.

#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace kelvra::JsonMembers {

// The member, or nullptr when it is missing; also nullptr when `object` is no object.
const nlohmann::json* find(const nlohmann::json& object, const char* key);
std::optional<QString> string(const nlohmann::json& object, const char* key);

} // namespace kelvra::JsonMembers
