#pragma once
// JSON objects and arrays built from their members in place. nlohmann's initializer lists
// make a two-element array for every member and copy it into the object, which was most of
// the cost of building a configuration.

#include <utility>

#include <nlohmann/json.hpp>

namespace kelvra::JsonBuild {

namespace detail {

inline void put(nlohmann::json&) { }

template <typename Value, typename... Rest>
void put(nlohmann::json& object, const char* key, Value&& value, Rest&&... rest)
{
    object.emplace(key, std::forward<Value>(value));
    put(object, std::forward<Rest>(rest)...);
}

} // namespace detail

// object("key", value, "key", value, …)
template <typename... Members>
nlohmann::json object(Members&&... members)
{
    static_assert(sizeof...(Members) % 2 == 0, "keys and values come in pairs");
    nlohmann::json result = nlohmann::json::object();
    detail::put(result, std::forward<Members>(members)...);
    return result;
}

// array(value, value, …)
template <typename... Values>
nlohmann::json array(Values&&... values)
{
    nlohmann::json result = nlohmann::json::array();
    result.get_ref<nlohmann::json::array_t&>().reserve(sizeof...(Values));
    (result.push_back(std::forward<Values>(values)), ...);
    return result;
}

} // namespace kelvra::JsonBuild
