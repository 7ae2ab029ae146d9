#pragma once
// Rewrites the "route" and "dns" sections of an engine configuration for a routing policy.
// The rule lists are rebuilt from nothing and the members only this rewrite adds are removed
// first, so rewriting an earlier result gives the same sections as rewriting the base
// configuration. Everything else in the configuration passes through untouched.

#include "ApplicationLibrary/catalog/KelvraRoutingRule.h"

#include <QByteArray>
#include <QList>

#include <nlohmann/json.hpp>

namespace kelvra {

struct KelvraRoutingPolicy;
struct KelvraRoutingHosts;

namespace KelvraRoutingRewrite {

// A rewritten configuration whose custom rules are kept as rules until they are wanted:
// their entries go before the last route rule (the UDP 443 block) and after the DNS rules.
// expanded() is the configuration with the entries in place; canonicalText() is its
// canonical JSON text, written entry by entry without all of them existing as JSON at once
// (a list of a hundred thousand imported domains otherwise made a tree of a hundred
// megabytes). `configuration` may be changed in between (the per-application filter adds
// its rules after the DNS hijack), as long as the UDP 443 block stays the last route rule.
struct Routed {
    nlohmann::json configuration;
    // Checked, with the values as they are written.
    QList<KelvraRoutingRule> customRules;

    nlohmann::json expanded() &&;
    // The same bytes as CanonicalJson::write(expanded()); throws its errors.
    QByteArray canonicalText() const;
};

// Throws KelvraRoutingError: invalidRule without "route" and "dns" objects or for a stored
// custom rule that does not validate; missingChinaRules / invalidRuleSet from the recorded
// rule sets in country-direct mode.
Routed route(const KelvraRoutingPolicy& policy, nlohmann::json configuration, const KelvraRoutingHosts& hosts);
// route(…).expanded().
nlohmann::json apply(const KelvraRoutingPolicy& policy, nlohmann::json configuration, const KelvraRoutingHosts& hosts);

} // namespace KelvraRoutingRewrite
} // namespace kelvra
