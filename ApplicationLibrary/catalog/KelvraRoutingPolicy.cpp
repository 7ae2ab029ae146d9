/*
 * Converts the routing policy to and from JSON, picks the rule sets of its direct country and
 * hands engine configurations to KelvraRoutingRewrite. Reading is all or nothing: decode parses
 * the bytes, fromJson checks the members, and one bad rule or optional member rejects the whole
 * policy. Writing goes through toJson and then the canonical writer. The apply and route overloads
 * without hosts fetch the current ones and forward to those that take them.
 */
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"

#include "ApplicationLibrary/catalog/KelvraRoutingRewrite.h"
#include "Library/core/CanonicalJson.h"
#include "Library/core/JsonMembers.h"
#include "Library/core/UuidText.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace kelvra {
namespace {

// Missing and null both mean absent; `ok` turns false for a value that does not decode.
template <typename T, typename Read>
std::optional<T> optionalMember(const nlohmann::json& json, const char* key, bool& ok, Read read)
{
    const nlohmann::json* member = JsonMembers::find(json, key);
    if (!member || member->is_null()) {
        return std::nullopt;
    }
    std::optional<T> value = read(*member);
    // The flag can only go from true to false, so a good member read later cannot hide an earlier
    // bad one. "directCountry": null leaves it true, while "directCountry": 5 clears it.
    ok = ok && value.has_value();
    return value;
}

std::optional<QList<KelvraRoutingRule>> rulesFromJson(const nlohmann::json* json)
{
    if (!json || !json->is_array()) {
        return std::nullopt;
    }
    QList<KelvraRoutingRule> rules;
    for (const nlohmann::json& item : *json) {
        std::optional<KelvraRoutingRule> rule = KelvraRoutingRule::fromJson(item);
        if (!rule) {
            // One unreadable rule fails the list instead of being skipped, so a policy is not
            // loaded with part of its rules missing. An empty array is a valid, empty list.
            return std::nullopt;
        }
        rules.append(std::move(*rule));
    }
    return rules;
}

std::optional<QMap<QString, KelvraChinaRuleSets>> countryRulesFromJson(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    QMap<QString, KelvraChinaRuleSets> map;
    for (auto it = json.begin(); it != json.end(); ++it) {
        std::optional<KelvraChinaRuleSets> ruleSets = KelvraChinaRuleSets::fromJson(it.value());
        if (!ruleSets) {
            return std::nullopt;
        }
        map.insert(QString::fromStdString(it.key()), std::move(*ruleSets));
    }
    return map;
}

std::optional<KelvraDirectCountry> directCountryFromJson(const nlohmann::json& json)
{
    return json.is_string() ? directCountryFromRawValue(QString::fromStdString(json.get<std::string>())) : std::nullopt;
}

std::optional<qint64> schemaVersionFromJson(const nlohmann::json* json)
{
    // A float such as 1.0 is refused, since it is not stored as an integer. The value itself is
    // not compared with 1, so other versions decode too.
    if (!json || !json->is_number_integer()) {
        return std::nullopt;
    }
    // An unsigned value above 9223372036854775807 would turn into a different number when
    // converted to qint64, so it is rejected first.
    if (json->is_number_unsigned() && json->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
        return std::nullopt;
    }
    return json->get<qint64>();
}

} // namespace

KelvraRoutingPolicy KelvraRoutingPolicy::defaultPolicy()
{
    KelvraRoutingPolicy policy;
    // The revision takes part in equality, so two default policies made separately do not compare
    // equal.
    policy.revision = UuidText::random();
    return policy;
}

KelvraDirectCountry KelvraRoutingPolicy::effectiveDirectCountry() const
{
    return directCountry.value_or(KelvraDirectCountry::cn);
}

std::optional<KelvraChinaRuleSets> KelvraRoutingPolicy::ruleSets() const
{
    const KelvraDirectCountry country = effectiveDirectCountry();
    if (country == KelvraDirectCountry::cn) {
        // For cn an entry named "cn" in countryRules is ignored; the china member is the sole
        // source.
        return china;
    }
    if (!countryRules) {
        return std::nullopt;
    }
    const auto it = countryRules->constFind(rawValue(country));
    return it == countryRules->constEnd() ? std::nullopt : std::optional(*it);
}

nlohmann::json KelvraRoutingPolicy::apply(nlohmann::json configuration) const
{
    // The configuration is moved at every step down to the rewrite, so a temporary passes through
    // without a deep copy.
    return apply(std::move(configuration), KelvraRoutingHosts::current());
}

nlohmann::json KelvraRoutingPolicy::apply(nlohmann::json configuration, const KelvraRoutingHosts& hosts) const
{
    return KelvraRoutingRewrite::apply(*this, std::move(configuration), hosts);
}

KelvraRoutingRewrite::Routed KelvraRoutingPolicy::route(nlohmann::json configuration) const
{
    return route(std::move(configuration), KelvraRoutingHosts::current());
}

KelvraRoutingRewrite::Routed KelvraRoutingPolicy::route(nlohmann::json configuration, const KelvraRoutingHosts& hosts) const
{
    return KelvraRoutingRewrite::route(*this, std::move(configuration), hosts);
}

nlohmann::json KelvraRoutingPolicy::toJson() const
{
    nlohmann::json ruleArray = nlohmann::json::array();
    for (const KelvraRoutingRule& rule : rules) {
        ruleArray.push_back(rule.toJson());
    }
    // The four members that fromJson requires are written in every case; a policy without rules
    // gets an empty array, because a missing "rules" would not decode.
    nlohmann::json json = {
        { "schemaVersion", schemaVersion },
        { "mode", rawValue(mode).toStdString() },
        { "revision", revision.toStdString() },
        { "rules", std::move(ruleArray) },
    };
    if (china) {
        json["china"] = china->toJson();
    }
    if (directCountry) {
        json["directCountry"] = rawValue(*directCountry).toStdString();
    }
    if (countryRules) {
        nlohmann::json map = nlohmann::json::object();
        for (auto it = countryRules->constBegin(); it != countryRules->constEnd(); ++it) {
            map[it.key().toStdString()] = it.value().toJson();
        }
        json["countryRules"] = std::move(map);
    }
    return json;
}

std::optional<KelvraRoutingPolicy> KelvraRoutingPolicy::fromJson(const nlohmann::json& json)
{
    const std::optional<qint64> schemaVersion = schemaVersionFromJson(JsonMembers::find(json, "schemaVersion"));
    const std::optional<QString> modeText = JsonMembers::string(json, "mode");
    const std::optional<KelvraRoutingMode> mode = modeText ? routingModeFromRawValue(*modeText) : std::nullopt;
    const std::optional<QString> revision = JsonMembers::string(json, "revision");
    std::optional<QList<KelvraRoutingRule>> rules = rulesFromJson(JsonMembers::find(json, "rules"));
    if (!schemaVersion || !mode || !revision || !rules) {
        return std::nullopt;
    }
    bool ok = true;
    // The values follow the declaration order of the struct's members, so reordering those fields
    // means reordering this list. Braces evaluate left to right, and `ok` is complete only once
    // the policy is built, which is why it is tested afterwards.
    KelvraRoutingPolicy policy { *schemaVersion, *mode, *revision, std::move(*rules),
        optionalMember<KelvraChinaRuleSets>(json, "china", ok, KelvraChinaRuleSets::fromJson),
        optionalMember<KelvraDirectCountry>(json, "directCountry", ok, directCountryFromJson),
        optionalMember<QMap<QString, KelvraChinaRuleSets>>(json, "countryRules", ok, countryRulesFromJson) };
    return ok ? std::optional(std::move(policy)) : std::nullopt;
}

QByteArray KelvraRoutingPolicy::encode() const { return CanonicalJson::write(toJson()); }

std::optional<KelvraRoutingPolicy> KelvraRoutingPolicy::decode(QByteArrayView bytes)
{
    // With exceptions turned off, malformed text yields a discarded value instead of a throw, so
    // bad bytes and bad members both end as an absent policy.
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    return fromJson(json);
}

} // namespace kelvra
