#pragma once
// Rewrites the "route" and "dns" sections of an engine configuration for a routing policy.
// The rule lists are rebuilt from nothing and the members only this rewrite adds are removed
// first, so rewriting an earlier result gives the same sections as rewriting the base
// configuration. Everything else in the configuration passes through untouched.

#include <nlohmann/json_fwd.hpp>

namespace kelvra {

struct KelvraRoutingPolicy;
struct KelvraRoutingHosts;

namespace KelvraRoutingRewrite {

// Throws KelvraRoutingError: invalidRule without "route" and "dns" objects or for a stored
// custom rule that does not validate; missingChinaRules / invalidRuleSet from the recorded
// rule sets in country-direct mode.
nlohmann::json apply(const KelvraRoutingPolicy& policy, nlohmann::json configuration, const KelvraRoutingHosts& hosts);

} // namespace KelvraRoutingRewrite
} // namespace kelvra
