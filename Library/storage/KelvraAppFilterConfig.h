#pragma once
// Puts the per-application filter into an engine configuration, and reads back what was put
// there (for the tunnel host).
//
// The form written:
//  - route "rules": one rule per policy rule whose action is not followRoutingMode, matching
//    the rule's resolved executable paths (the paths the system reports for its processes)
//    with "process_path" ({"process_path":[…],"outbound":"proxy"}
//    for vpn, "outbound":"direct" for direct, "action":"reject" for block), in policy
//    order, placed right after the DNS hijack rule (or first when there is none), so they
//    decide before every destination rule while DNS still reaches the engine. A rule without
//    resolved paths matches nothing and is left out.
//  - route "find_process": true, so the engine looks up the process of each connection.
//  - the top-level member "kelvra_app_filter": {"marker": markerBase(digest),
//    "snapshot_sha256": digest, "general_routing_full_vpn": flag}. The engine ignores it;
//    the tunnel host reads it to find and report the snapshot it loaded.
// The fail-safe form, for a policy that could not be read, adds no rule (every program
// follows the routing mode: no exception and no block built from rules nobody can read)
// and writes {"marker": failSafeMarker(), "fail_safe": true, "general_routing_full_vpn": flag}.
// Both first remove what an earlier application left (every route rule with
// "process_path", route "find_process" and "kelvra_app_filter"; the product's base
// configuration uses none of them), so applying again gives the same result as applying
// to the base configuration. Nothing else is touched.

#include "Library/storage/KelvraAppFilterPolicy.h"

#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace kelvra::KelvraAppFilterConfig {

// Without a policy or a digest: the configuration without any filter (the no-policy form).
// Throws KelvraAppFilterError invalidConfiguration when "route" is missing or not an
// object, or its "rules" is not an array. The configuration passed in is not modified.
nlohmann::json apply(const nlohmann::json& configuration, const std::optional<KelvraAppFilterPolicy>& policy,
    const std::optional<QString>& snapshotSHA256, bool generalRoutingIsFullVPN);

nlohmann::json applyFailSafe(const nlohmann::json& configuration, bool generalRoutingIsFullVPN);

// "kelvra-app-filter-v1:" and the digest: what the host reports as its loaded-rules
// marker when it loaded the configuration made for that snapshot.
QString markerBase(const QString& snapshotSHA256);
QString failSafeMarker();

// What a configuration text carries of the filter; absent for text without the member.
struct Section {
    QString marker;
    std::optional<QString> snapshotSHA256;
    bool failSafe = false;
    bool generalRoutingIsFullVPN = false;

    bool operator==(const Section&) const = default;
};
std::optional<Section> section(const QString& configurationText);

} // namespace kelvra::KelvraAppFilterConfig
