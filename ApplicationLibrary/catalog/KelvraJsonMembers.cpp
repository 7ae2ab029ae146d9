/*
 * Looks up members of a JSON object without throwing for a missing key or a wrong type; string
 * builds on find.
 */
#include "ApplicationLibrary/catalog/KelvraJsonMembers.h"

#include <nlohmann/json.hpp>

namespace kelvra::JsonMembers {

// The pointer refers into object, so it is valid only while object lives and the member stays in
// place.
const nlohmann::json* find(const nlohmann::json& object, const char* key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> string(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* member = find(object, key);
    if (!member || !member->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(member->get_ref<const std::string&>());
}

} // namespace kelvra::JsonMembers
