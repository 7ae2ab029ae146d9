/*
 * Builds the engine configurations that tests use, as JSON values. The custom-rules and country
 * variants start from baseConfiguration() and replace its route and DNS rules as a whole, while
 * probeConfiguration() composes its own document around copies of the same VLESS outbound. The
 * parts refer to each other by tag, so a tag can't be renamed in one place alone. Rules are tried
 * from top to bottom, which makes their order part of the meaning.
 */
#include "tests/engine/ProductConfigurations.h"

#include "Library/core/CanonicalJson.h"

namespace kelvra::test {

using nlohmann::json;

namespace {

// The tag proxy is what rules, the DNS detour and the final route name. The resolver named local
// has to exist among the DNS servers of each configuration that uses this outbound.
json vlessOutbound()
{
    // With nested braces the JSON library makes an object when each element is a pair starting
    // with a string, and an array otherwise. Thus the list with h2 and http/1.1 stays an array.
    return {
        { "type", "vless" },
        { "tag", "proxy" },
        { "server", "2001:db8::10" },
        { "server_port", 443 },
        { "uuid", "0b6f1c2e-3d4a-4b5c-8d6e-7f8091a2b3c4" },
        { "flow", "xtls-rprx-vision" },
        { "tls",
            { { "enabled", true }, { "server_name", "www.example.com" },
                { "utls", { { "enabled", true }, { "fingerprint", "chrome" } } },
                { "reality", { { "enabled", true }, { "public_key", "Qm9ndXNQdWJsaWNLZXlGb3JUZXN0c09ubHkxMjM0NTY" }, { "short_id", "" } } },
                { "alpn", { "h2", "http/1.1" } } } },
        { "domain_resolver", "local" },
    };
}

json ruleSetDeclaration(const char* tag, const QString& path)
{
    return { { "type", "local" }, { "tag", tag }, { "format", "binary" }, { "path", path.toStdString() } };
}

} // namespace

json baseConfiguration()
{
    // The cloudflare server is reached through the proxy, and the proxy resolves names through
    // local. If the proxy used cloudflare instead, each would need the other first. The empty rule
    // list is written as json::array() because empty braces would not give an array.
    return {
        { "log", { { "level", "info" } } },
        { "dns",
            { { "servers",
                  { { { "type", "local" }, { "tag", "local" } },
                      { { "type", "https" }, { "tag", "cloudflare" }, { "server", "1.1.1.1" }, { "server_port", 443 },
                          { "path", "/dns-query" }, { "detour", "proxy" } } } },
                { "rules", json::array() },
                { "final", "cloudflare" } } },
        { "inbounds",
            { { { "type", "tun" }, { "tag", "tun-in" }, { "address", { "172.19.0.1/30", "fdfe:dcba:9876::1/126" } },
                { "auto_route", true } } } },
        { "outbounds", { vlessOutbound(), { { "type", "direct" }, { "tag", "direct" } }, { { "type", "block" }, { "tag", "block" } } } },
        { "route",
            { { "auto_detect_interface", true },
                { "rules",
                    { { { "port", 53 }, { "action", "hijack-dns" } },
                        { { "network", "udp" }, { "port", 443 }, { "outbound", "block" } } } },
                { "final", "proxy" } } },
    };
}

json customRulesConfiguration()
{
    json configuration = baseConfiguration();
    // The braces make this an array with one host, not a plain string; the route rule and the DNS
    // rule share it.
    const json apiHosts = { "api.kelvra.example" };
    configuration["route"]["rules"] = {
        { { "domain", apiHosts }, { "outbound", "direct" } },
        { { "port", 53 }, { "action", "hijack-dns" } },
        { { "domain", { "intranet.example" } }, { "outbound", "direct" } },
        { { "domain_suffix", { "ads.example" } }, { "action", "reject" } },
        { { "domain_suffix", { "video.example" } }, { "outbound", "proxy" } },
        { { "ip_cidr", { "10.0.0.0/8" } }, { "outbound", "direct" } },
        { { "ip_cidr", { "2001:db8::/32" } }, { "action", "reject" } },
        { { "network", "udp" }, { "port", 443 }, { "outbound", "block" } },
    };
    // Follows the domain rules of the route, so a name that goes out directly is also resolved
    // locally. The address rules have no counterpart, since no address is known when the query is
    // made.
    configuration["dns"]["rules"] = {
        { { "domain", apiHosts }, { "server", "local" } },
        { { "domain", { "intranet.example" } }, { "server", "local" } },
        { { "domain_suffix", { "ads.example" } }, { "action", "reject" } },
        { { "domain_suffix", { "video.example" } }, { "server", "cloudflare" } },
    };
    // Remembers which name an address was resolved from, so domain rules can match a connection
    // that shows only the address.
    configuration["dns"]["reverse_mapping"] = true;
    return configuration;
}

json countryDirectConfiguration(const QString& geositePath, const QString& geoipPath)
{
    json configuration = baseConfiguration();
    configuration["route"]["rule_set"] = { ruleSetDeclaration("geosite-ru", geositePath), ruleSetDeclaration("geoip-ru", geoipPath) };
    // Sniffing doesn't end the search; it finds the name for the rules after it. The expression .+
    // matches any known name, so geoip-ru is reached only by connections without one. A named host
    // outside geosite-ru therefore uses the proxy even if its address is in geoip-ru.
    configuration["route"]["rules"] = {
        { { "domain", { "api.kelvra.example" } }, { "outbound", "direct" } },
        { { "port", 53 }, { "action", "hijack-dns" } },
        { { "network", "tcp" }, { "port", 443 }, { "action", "sniff" }, { "sniffer", { "tls" } } },
        { { "domain_suffix", { "apple.com" } }, { "outbound", "proxy" } },
        { { "rule_set", { "geosite-ru" } }, { "outbound", "direct" } },
        { { "domain_regex", { ".+" } }, { "outbound", "proxy" } },
        { { "rule_set", { "geoip-ru" } }, { "outbound", "direct" } },
        { { "network", "udp" }, { "port", 443 }, { "outbound", "block" } },
    };
    // Names that match none of these go to the base configuration's final server, cloudflare.
    configuration["dns"]["rules"] = {
        { { "domain", { "api.kelvra.example" } }, { "server", "local" } },
        { { "domain_suffix", { "apple.com" } }, { "server", "cloudflare" } },
        { { "rule_set", { "geosite-ru" } }, { "server", "local" } },
    };
    configuration["dns"]["reverse_mapping"] = true;
    return configuration;
}

// Creates one outbound per server, tagged probe-0, probe-1 and so on, then the test groups over
// those tags. With zero servers the per-profile and chunk modes add no group, while the
// authenticated mode still adds one with no members.
json probeConfiguration(int servers, ProbeGroups groups, const QString& interfaceName)
{
    const std::string testURL = "https://www.example.com/generate_204";
    json outbounds = json::array();
    std::vector<std::string> tags;
    for (int i = 0; i < servers; ++i) {
        json outbound = vlessOutbound();
        tags.push_back("probe-" + std::to_string(i));
        outbound["tag"] = tags.back();
        // A named interface is set on each probe and on direct below, and automatic detection is
        // switched off at the end, so that the choice is made in one way only.
        if (!interfaceName.isEmpty()) {
            outbound["bind_interface"] = interfaceName.toStdString();
        }
        outbounds.push_back(outbound);
    }
    auto group = [&](const std::string& tag, const std::vector<std::string>& members, const char* interval, const char* idle) {
        return json { { "type", "urltest" }, { "tag", tag }, { "outbounds", members }, { "url", testURL }, { "interval", interval },
            { "idle_timeout", idle } };
    };
    switch (groups) {
    case ProbeGroups::authenticated:
        outbounds.push_back(group("kelvra-authenticated-probe", tags, "1h", "1h"));
        break;
    case ProbeGroups::perProfile:
        for (const std::string& tag : tags) {
            outbounds.push_back(group("kelvra-latency-single-" + tag, { tag }, "1s", "30s"));
        }
        break;
    case ProbeGroups::chunks:
        // Groups of up to four: ten servers give starts 0, 4 and 8, so groups 0, 1 and 2 have 4, 4
        // and 2 members. The min() keeps the last range inside the list.
        for (std::size_t start = 0; start < tags.size(); start += 4) {
            const std::vector<std::string> chunk(tags.begin() + long(start), tags.begin() + long(std::min(start + 4, tags.size())));
            outbounds.push_back(group("kelvra-latency-group-" + std::to_string(start / 4), chunk, "1s", "30s"));
        }
        break;
    }
    json direct = { { "type", "direct" }, { "tag", "direct" } };
    if (!interfaceName.isEmpty()) {
        direct["bind_interface"] = interfaceName.toStdString();
    }
    outbounds.push_back(direct);
    outbounds.push_back({ { "type", "block" }, { "tag", "block" } });
    return {
        { "log", { { "level", "info" } } },
        { "inbounds", json::array() },
        { "outbounds", outbounds },
        { "dns", { { "servers", { { { "type", "local" }, { "tag", "local" } } } }, { "final", "local" } } },
        { "route", { { "auto_detect_interface", interfaceName.isEmpty() }, { "rules", json::array() }, { "final", "direct" } } },
        { "experimental", { { "cache_file", { { "enabled", false } } } } },
    };
}

QString productText(const nlohmann::json& configuration)
{
    return QString::fromUtf8(CanonicalJson::write(configuration));
}

} // namespace kelvra::test
