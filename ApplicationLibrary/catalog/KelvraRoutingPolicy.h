#pragma once
// The user's routing policy: the mode, the custom rules, the direct country and the rule sets
// recorded for it. A plain value; its JSON form is the content of the routing policy file.

#include "ApplicationLibrary/catalog/KelvraChinaRuleSets.h"
#include "ApplicationLibrary/catalog/KelvraDirectCountry.h"
#include "ApplicationLibrary/catalog/KelvraRoutingHosts.h"
#include "ApplicationLibrary/catalog/KelvraRoutingMode.h"
#include "ApplicationLibrary/catalog/KelvraRoutingRule.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace kelvra {

namespace KelvraRoutingRewrite {
struct Routed;
}

struct KelvraRoutingPolicy {
    // 1 in every policy this system makes.
    qint64 schemaVersion = 1;
    KelvraRoutingMode mode = KelvraRoutingMode::fullVPN;
    // A random upper-case UUID, renewed on every save.
    QString revision;
    // Kept in every mode, read only in customRules mode.
    QList<KelvraRoutingRule> rules;
    // The rule sets of cn.
    std::optional<KelvraChinaRuleSets> china;
    // Absent means cn.
    std::optional<KelvraDirectCountry> directCountry;
    // The rule sets of ru and ir under "ru" and "ir"; other names are kept but never consulted.
    std::optional<QMap<QString, KelvraChinaRuleSets>> countryRules;

    // Full VPN, schema 1, a fresh revision, nothing else.
    static KelvraRoutingPolicy defaultPolicy();

    KelvraDirectCountry effectiveDirectCountry() const;
    // The recorded rule sets of the effective direct country: china for cn, the matching
    // countryRules entry for ru and ir.
    std::optional<KelvraChinaRuleSets> ruleSets() const;

    // The configuration with its "route" and "dns" sections carrying this policy.
    // Throws KelvraRoutingError; a configuration passed as an lvalue is copied, never
    // modified. In country-direct mode it reads and hashes both rule-set files.
    nlohmann::json apply(nlohmann::json configuration) const;
    nlohmann::json apply(nlohmann::json configuration, const KelvraRoutingHosts& hosts) const;
    // The same with the custom rules kept apart for the canonical text
    // (KelvraRoutingRewrite::Routed): what a stored profile is made from.
    KelvraRoutingRewrite::Routed route(nlohmann::json configuration) const;
    KelvraRoutingRewrite::Routed route(nlohmann::json configuration, const KelvraRoutingHosts& hosts) const;

    // Absent members are left out, never written as null.
    nlohmann::json toJson() const;
    // Absent when anything required is missing, of the wrong type or an unknown value.
    static std::optional<KelvraRoutingPolicy> fromJson(const nlohmann::json& json);
    // The JSON text (canonical form) and its reading; bytes that are not JSON do not decode.
    QByteArray encode() const;
    static std::optional<KelvraRoutingPolicy> decode(QByteArrayView bytes);

    bool operator==(const KelvraRoutingPolicy&) const = default;
};

} // namespace kelvra
