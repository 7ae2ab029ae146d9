#include "ApplicationLibrary/catalog/KelvraRoutingRewrite.h"

#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "Library/core/CanonicalJson.h"

#include <iterator>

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

// The rules as they are written: every one checked first, so a refusal leaves nothing.
QList<KelvraRoutingRule> checkedCustomRules(const QList<KelvraRoutingRule>& rules)
{
    QList<KelvraRoutingRule> written = rules;
    for (KelvraRoutingRule& rule : written) {
        // Checked without making a rule: a fresh id for each was a call for random bytes to
        // the system per rule.
        const QString checked = KelvraRoutingRule::normalizedValue(rule.kind, rule.value);
        // A range goes out with its canonical prefix, so one stored before prefixes were
        // normalised cannot make the engine refuse the configuration.
        if (rule.kind == KelvraRoutingRule::Kind::ipCIDR && checked != rule.value) {
            rule.value = checked;
        }
    }
    return written;
}

// The "rules" array of the configuration's `section`, or null; looked up without adding
// anything, so a configuration is written as it is.
const json* rulesOf(const json& configuration, const char* section)
{
    const auto sectionIt = configuration.is_object() ? configuration.find(section) : configuration.end();
    if (sectionIt == configuration.end() || !sectionIt->is_object()) {
        return nullptr;
    }
    const auto rules = sectionIt->find("rules");
    return rules != sectionIt->end() && rules->is_array() ? &*rules : nullptr;
}

// Where the custom rules' entries go: before the last route rule (the UDP 443 block), and
// after the DNS rules.
std::size_t routeEntriesPosition(const json& rules) { return rules.empty() ? 0 : rules.size() - 1; }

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

Routed route(const KelvraRoutingPolicy& policy, json configuration, const KelvraRoutingHosts& hosts)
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
    QList<KelvraRoutingRule> customRules;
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
            customRules = checkedCustomRules(policy.rules);
        } else {
            addCountryDirectRules(policy, hosts, route, dns, lists);
        }
    }
    lists.addRouteRule(udp443Block);

    route["rules"] = std::move(lists.route);
    dns["rules"] = std::move(lists.dns);
    return { std::move(configuration), std::move(customRules) };
}

json apply(const KelvraRoutingPolicy& policy, json configuration, const KelvraRoutingHosts& hosts)
{
    return route(policy, std::move(configuration), hosts).expanded();
}

json Routed::expanded() &&
{
    if (customRules.isEmpty()) {
        return std::move(configuration);
    }
    json routeEntries = json::array();
    json dnsEntries = json::array();
    for (const KelvraRoutingRule& rule : std::as_const(customRules)) {
        routeEntries.push_back(rule.routeRule());
        if (std::optional<json> dnsRule = rule.dnsRule()) {
            dnsEntries.push_back(std::move(*dnsRule));
        }
    }
    // The configuration is this one's own: what rulesOf finds in it may be changed.
    if (const json* found = rulesOf(configuration, "route")) {
        json::array_t& rules = const_cast<json*>(found)->get_ref<json::array_t&>();
        json::array_t& entries = routeEntries.get_ref<json::array_t&>();
        rules.insert(rules.begin() + std::ptrdiff_t(routeEntriesPosition(*found)), std::make_move_iterator(entries.begin()),
            std::make_move_iterator(entries.end()));
    }
    if (const json* found = rulesOf(configuration, "dns")) {
        json::array_t& rules = const_cast<json*>(found)->get_ref<json::array_t&>();
        json::array_t& entries = dnsEntries.get_ref<json::array_t&>();
        rules.insert(rules.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    }
    return std::move(configuration);
}

QByteArray Routed::canonicalText() const
{
    if (customRules.isEmpty()) {
        return CanonicalJson::write(configuration);
    }
    const json* route = rulesOf(configuration, "route");
    const json* dns = rulesOf(configuration, "dns");
    CanonicalJson::Insertions insertions;
    if (route) {
        insertions.push_back({ route, routeEntriesPosition(*route), [this](const std::function<void(const json&)>& write) {
            for (const KelvraRoutingRule& rule : customRules) {
                write(rule.routeRule());
            }
        } });
    }
    if (dns) {
        insertions.push_back({ dns, dns->size(), [this](const std::function<void(const json&)>& write) {
            for (const KelvraRoutingRule& rule : customRules) {
                if (std::optional<json> dnsRule = rule.dnsRule()) {
                    write(*dnsRule);
                }
            }
        } });
    }
    return CanonicalJson::write(configuration, insertions);
}

} // namespace kelvra::KelvraRoutingRewrite
