#pragma once
// What the routing targets share: intact rule-set files of each direct country under the
// fuzzing home, the hosts the rewrite singles out, and the engine's verdict on a
// configuration the product built (it must accept every one).

#include "ApplicationLibrary/catalog/KelvraChinaRuleSets.h"
#include "ApplicationLibrary/catalog/KelvraDirectCountry.h"
#include "ApplicationLibrary/catalog/KelvraRoutingHosts.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace kelvra::fuzz {

// Written once per process.
const KelvraChinaRuleSets& recordedRuleSets(KelvraDirectCountry country);

const KelvraRoutingHosts& routingHosts();

// The product's base configuration for one fixed server link.
const nlohmann::json& baseConfiguration();

// A finding when the engine's check refuses the configuration's canonical text.
void requireEngineAccepts(const nlohmann::json& configuration, const QString& context);

} // namespace kelvra::fuzz
