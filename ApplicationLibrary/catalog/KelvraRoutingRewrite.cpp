#include "ApplicationLibrary/catalog/KelvraRoutingRewrite.h"

#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"

#include <nlohmann/json.hpp>

namespace kelvra::KelvraRoutingRewrite {
namespace {

using json = nlohmann::json;

json textArray(const QStringList& texts)
{
    json array = json::array();
    for (const QString& text : texts) {
        array.push_back(text.toStdString());
    }
    return array;
}

// The route and DNS rule lists being built; a rule matching on an empty host list is left
// out because the engine would read it as matching every destination.
struct RuleLists {
    json route = json::array();
    json dns = json::array();

    void addRouteRule(json rule) { route.push_back(std::move(rule)); }
    void addDnsRule(json rule) { dns.push_back(std::move(rule)); }
    void addHostRouteRule(const char* match, const QStringList& hosts, json rest)
    {
        if (!hosts.isEmpty()) {
            rest[match] = textArray(hosts);
            route.push_back(std::move(rest));
        }
    }
    void addHostDnsRule(const char* match, const QStringList& hosts, json rest)
    {
        if (!hosts.isEmpty()) {
            rest[match] = textArray(hosts);
            dns.push_back(std::move(rest));
        }
    }
};

const json dnsHijack = { { "port", 53 }, { "action", "hijack-dns" } };
const json udp443Block = { { "network", "udp" }, { "port", 443 }, { "outbound", "block" } };

void addCustomRules(const QList<KelvraRoutingRule>& rules, RuleLists& lists)
{
    for (const KelvraRoutingRule& stored : rules) {
        // Checked without making a rule: a fresh id for each was a call for random bytes to
        // the system per rule.
        const QString checked = KelvraRoutingRule::normalizedValue(stored.kind, stored.value);
        KelvraRoutingRule written = stored;
        // A range goes out with its canonical prefix, so one stored before prefixes were
        // normalised cannot make the engine refuse the configuration.
        if (stored.kind == KelvraRoutingRule::Kind::ipCIDR) {
            written.value = checked;
        }
        lists.addRouteRule(written.routeRule());
        if (std::optional<json> dnsRule = written.dnsRule()) {
            lists.addDnsRule(std::move(*dnsRule));
        }
    }
}

json ruleSetDeclaration(const std::string& tag, const QString& path)
{
    return { { "type", "local" }, { "tag", tag }, { "format", "binary" }, { "path", path.toStdString() } };
}

void addCountryDirectRules(
    const KelvraRoutingPolicy& policy, const KelvraRoutingHosts& hosts, json& route, json& dns, RuleLists& lists)
{
    const std::optional<KelvraChinaRuleSets> ruleSets = policy.ruleSets();
    if (!ruleSets) {
        throw KelvraRoutingError(KelvraRoutingError::Case::missingChinaRules);
    }
    ruleSets->verifyFiles();

    const std::string country = rawValue(policy.effectiveDirectCountry()).toStdString();
    const std::string geositeTag = "geosite-" + country;
    const std::string geoipTag = "geoip-" + country;

    dns["reverse_mapping"] = true;
    route["rule_set"] = json::array(
        { ruleSetDeclaration(geositeTag, ruleSets->geositePath), ruleSetDeclaration(geoipTag, ruleSets->geoipPath) });

    lists.addRouteRule({ { "network", "tcp" }, { "port", 443 }, { "action", "sniff" }, { "sniffer", json::array({ "tls" }) } });
    lists.addHostRouteRule("domain_suffix", hosts.vendorDomainSuffixes, { { "outbound", "proxy" } });
    lists.addRouteRule({ { "rule_set", json::array({ geositeTag }) }, { "outbound", "direct" } });
    lists.addRouteRule({ { "domain_regex", json::array({ ".+" }) }, { "outbound", "proxy" } });
    lists.addRouteRule({ { "rule_set", json::array({ geoipTag }) }, { "outbound", "direct" } });

    lists.addHostDnsRule("domain_suffix", hosts.vendorDomainSuffixes, { { "server", "cloudflare" } });
    lists.addDnsRule({ { "rule_set", json::array({ geositeTag }) }, { "server", "local" } });
}

} // namespace

json apply(const KelvraRoutingPolicy& policy, json configuration, const KelvraRoutingHosts& hosts)
{
    const auto routeIt = configuration.is_object() ? configuration.find("route") : configuration.end();
    const auto dnsIt = configuration.is_object() ? configuration.find("dns") : configuration.end();
    if (routeIt == configuration.end() || !routeIt->is_object() || dnsIt == configuration.end() || !dnsIt->is_object()) {
        throw KelvraRoutingError(KelvraRoutingError::Case::invalidRule);
    }
    // Rewritten in place: copying the route and DNS sections apart and then the whole
    // configuration again was a third of the rewrite.
    json& route = *routeIt;
    json& dns = *dnsIt;
    route.erase("rule_set");
    dns.erase("reverse_mapping");

    RuleLists lists;
    if (policy.mode == KelvraRoutingMode::fullVPN) {
        lists.addRouteRule(dnsHijack);
        route["final"] = "proxy";
        dns["final"] = "cloudflare";
    } else {
        // Outside full VPN the service stays reachable even when the tunnel is not.
        lists.addHostRouteRule("domain", hosts.serviceApiHosts, { { "outbound", "direct" } });
        lists.addRouteRule(dnsHijack);
        lists.addHostDnsRule("domain", hosts.serviceApiHosts, { { "server", "local" } });
        if (policy.mode == KelvraRoutingMode::customRules) {
            dns["reverse_mapping"] = true;
            addCustomRules(policy.rules, lists);
        } else {
            addCountryDirectRules(policy, hosts, route, dns, lists);
        }
    }
    lists.addRouteRule(udp443Block);

    route["rules"] = std::move(lists.route);
    dns["rules"] = std::move(lists.dns);
    return configuration;
}

} // namespace kelvra::KelvraRoutingRewrite
