#pragma once
// Engine configurations in the shapes the product writes: the base configuration of a VLESS
// Reality server, its routing rewrites and the probe engine's configuration.

#include <QString>
#include <nlohmann/json.hpp>

#include <vector>

namespace kelvra::test {

// The full-VPN configuration built from one server link.
nlohmann::json baseConfiguration();

// The base configuration rewritten for custom rules (domain, domain suffix and address
// rules going direct, through the tunnel and blocked).
nlohmann::json customRulesConfiguration();

// The base configuration rewritten for country-direct routing over two local rule sets.
nlohmann::json countryDirectConfiguration(const QString& geositePath, const QString& geoipPath);

// The temporary probe engine's configuration: no inbound, one VLESS outbound per server,
// urltest groups over them, optionally bound to one interface.
enum class ProbeGroups { chunks, perProfile, authenticated };
nlohmann::json probeConfiguration(int servers, ProbeGroups groups, const QString& interfaceName);

// The text the product hands to the engine: compact, sorted keys, "/" escaped.
QString productText(const nlohmann::json& configuration);

} // namespace kelvra::test
