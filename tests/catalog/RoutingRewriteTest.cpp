/*
 * Applies routing policies to a configuration made from a server link and compares the route and
 * DNS rules that come out, entry by entry and in order. The helpers build one policy for each
 * mode, and the expected lists are put together from shared constants. Later tests check that bad
 * input is refused, that changing modes leaves the rest of the configuration alone, and that the
 * text from route() equals that of apply(). The last test reads the host lists from the
 * environment and the user defaults.
 */
#include "ApplicationLibrary/account/KelvraServiceSettings.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "ApplicationLibrary/catalog/KelvraRoutingRewrite.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "Library/core/CanonicalJson.h"
#include "Library/storage/UserDefaults.h"
#include "tests/catalog/RoutingTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kelvra;
using Failure = KelvraRoutingError::Case;
using Kind = KelvraRoutingRule::Kind;
using nlohmann::json;

namespace {

// The first list feeds the exact "domain" rules that go direct and resolve locally; the second
// feeds the "domain_suffix" rules that go to the proxy and resolve through cloudflare.
const KelvraRoutingHosts hosts { { QStringLiteral("api.kelvra.test") }, { QStringLiteral("vendor.test") } };

// Parses the link anew on each call and gives an equal value each time, so a test may change its
// own copy and still compare against another call.
json baseConfiguration()
{
    return KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(QStringLiteral(
        "vless://3f2a9c1e-7b4d-4e8a-9c21-5d6e7f8a9b0c@de1.example.net:8443?security=reality&sni=www.example.com&pbk=KEY")));
}

KelvraRoutingPolicy policyIn(KelvraRoutingMode mode)
{
    KelvraRoutingPolicy policy = KelvraRoutingPolicy::defaultPolicy();
    policy.mode = mode;
    return policy;
}

// No country and cn both put the record in china; another country puts it in countryRules under
// its code. The records come from recordedRuleSets() because apply() checks the files in this
// mode, so made-up paths would fail.
KelvraRoutingPolicy countryDirect(std::optional<KelvraDirectCountry> country = std::nullopt)
{
    KelvraRoutingPolicy policy = policyIn(KelvraRoutingMode::chinaDirect);
    policy.directCountry = country;
    if (!country || *country == KelvraDirectCountry::cn) {
        policy.china = test::recordedRuleSets(QStringLiteral("cn"));
    } else {
        const QString code = rawValue(*country);
        policy.countryRules = QMap<QString, KelvraChinaRuleSets> { { code, test::recordedRuleSets(code) } };
        // A china record must not be used for another country.
        policy.china = test::recordedRuleSets(QStringLiteral("cn"));
    }
    return policy;
}

// Needs no rule set record, as this mode writes no rule_set section.
KelvraRoutingPolicy customRules(QList<KelvraRoutingRule> rules)
{
    KelvraRoutingPolicy policy = policyIn(KelvraRoutingMode::customRules);
    policy.rules = std::move(rules);
    return policy;
}

KelvraRoutingRule rule(Kind kind, const char* value, KelvraRoutingAction action)
{
    return { QUuid::createUuid(), kind, QString::fromLatin1(value), action };
}

const json dnsHijack = { { "port", 53 }, { "action", "hijack-dns" } };
// HTTP/3 runs over UDP port 443. This entry closes each expected route list here, after the custom
// rules too.
const json udpBlock = { { "network", "udp" }, { "port", 443 }, { "outbound", "block" } };
// Comes first where it is used, ahead of the DNS entry, and pairs with apiLocalDns: the service
// host is looked up locally and reached without the proxy. The inner braces make a JSON array of
// one string.
const json apiDirect = { { "domain", { "api.kelvra.test" } }, { "outbound", "direct" } };
const json apiLocalDns = { { "domain", { "api.kelvra.test" } }, { "server", "local" } };

// Order matters, as rules are tried from the top. Sniffing comes before the name rules because it
// finds the host name in a TLS connection. Vendor hosts then go to the proxy, names in the geosite
// set go direct, and ".+" sends any other name to the proxy. So the geoip rule is left with
// destinations that have no known name. EmptyHostListsLeaveTheirRulesOut removes the vendor rule
// by its index, 3.
json countryDirectRouteRules(const std::string& country)
{
    return json::array({ apiDirect, dnsHijack,
        { { "network", "tcp" }, { "port", 443 }, { "action", "sniff" }, { "sniffer", { "tls" } } },
        { { "domain_suffix", { "vendor.test" } }, { "outbound", "proxy" } },
        { { "rule_set", { "geosite-" + country } }, { "outbound", "direct" } },
        { { "domain_regex", { ".+" } }, { "outbound", "proxy" } },
        { { "rule_set", { "geoip-" + country } }, { "outbound", "direct" } }, udpBlock });
}

// The geosite set resolves locally, to match its direct route, and there is no entry for geoip.
// The vendor rule must stay at index 1, where a test removes it.
json countryDirectDnsRules(const std::string& country)
{
    return json::array({ apiLocalDns, { { "domain_suffix", { "vendor.test" } }, { "server", "cloudflare" } },
        { { "rule_set", { "geosite-" + country } }, { "server", "local" } } });
}

} // namespace

TEST(RoutingRewrite, FullVpnRemovesWhatCountryDirectAdded)
{
    const json countryConfig = countryDirect().apply(baseConfiguration(), hosts);
    // Without these two members in the input, their absence after the switch back would prove
    // nothing.
    ASSERT_TRUE(countryConfig["route"].contains("rule_set"));
    ASSERT_TRUE(countryConfig["dns"].contains("reverse_mapping"));

    const json result = policyIn(KelvraRoutingMode::fullVPN).apply(countryConfig, hosts);
    EXPECT_FALSE(result["route"].contains("rule_set"));
    EXPECT_FALSE(result["dns"].contains("reverse_mapping"));
    // The rule for the service host goes as well, although hosts still names it: this mode uses
    // neither host list.
    EXPECT_EQ(result["route"]["rules"], json::array({ dnsHijack, udpBlock }));
    EXPECT_EQ(result["dns"]["rules"], json::array());
    EXPECT_EQ(result["route"]["final"], "proxy");
    EXPECT_EQ(result["dns"]["final"], "cloudflare");
    // The base configuration already is the full-VPN form.
    EXPECT_EQ(result, baseConfiguration());
}

TEST(RoutingRewrite, CountryDirectWritesSniffingRuleSetsAndReverseMapping)
{
    const KelvraRoutingPolicy policy = countryDirect();
    const json result = policy.apply(baseConfiguration(), hosts);
    EXPECT_EQ(result["route"]["rules"], countryDirectRouteRules("cn"));
    EXPECT_EQ(result["dns"]["rules"], countryDirectDnsRules("cn"));
    EXPECT_EQ(result["dns"]["reverse_mapping"], true);
    // The tags must equal the names used in the "rule_set" rules, or those rules would refer to
    // nothing. geosite stands before geoip.
    EXPECT_EQ(result["route"]["rule_set"],
        json::array({
            { { "type", "local" }, { "tag", "geosite-cn" }, { "format", "binary" }, { "path", policy.china->geositePath.toStdString() } },
            { { "type", "local" }, { "tag", "geoip-cn" }, { "format", "binary" }, { "path", policy.china->geoipPath.toStdString() } },
        }));
    EXPECT_EQ(result["route"]["final"], "proxy");
    EXPECT_EQ(result["dns"]["final"], "cloudflare");
}

TEST(RoutingRewrite, CountryDirectUsesTheTagsAndRecordOfTheChosenCountry)
{
    const KelvraRoutingPolicy policy = countryDirect(KelvraDirectCountry::ru);
    const json result = policy.apply(baseConfiguration(), hosts);
    EXPECT_EQ(result["route"]["rules"], countryDirectRouteRules("ru"));
    EXPECT_EQ(result["dns"]["rules"], countryDirectDnsRules("ru"));
    // Index 1 is the geoip entry. countryDirect() also stored a cn record, so a wrong choice of
    // record would show up in this path.
    EXPECT_EQ(result["route"]["rule_set"][1]["path"], policy.countryRules->value(QStringLiteral("ru")).geoipPath.toStdString());
}

TEST(RoutingRewrite, EmptyHostListsLeaveTheirRulesOut)
{
    // Without a vendor suffix list the two vendor rules would match every destination.
    const KelvraRoutingHosts noVendor { { QStringLiteral("api.kelvra.test") }, {} };
    json route = countryDirectRouteRules("cn");
    // Index 3 is the vendor rule in the route list, and index 1 below is its partner in the DNS
    // list.
    route.erase(3);
    json dns = countryDirectDnsRules("cn");
    dns.erase(1);
    const json result = countryDirect().apply(baseConfiguration(), noVendor);
    EXPECT_EQ(result["route"]["rules"], route);
    EXPECT_EQ(result["dns"]["rules"], dns);

    // With both host lists empty and no custom rule, the two rule lists are the same as in
    // full-VPN mode.
    const json custom = customRules({}).apply(baseConfiguration(), KelvraRoutingHosts {});
    EXPECT_EQ(custom["route"]["rules"], json::array({ dnsHijack, udpBlock }));
    EXPECT_EQ(custom["dns"]["rules"], json::array());
}

TEST(RoutingRewrite, CustomRulesWithoutRules)
{
    // Even with no rules this mode differs from full VPN: it adds the two service host entries and
    // reverse_mapping. The vendor suffix in hosts has no effect here.
    const json result = customRules({}).apply(baseConfiguration(), hosts);
    EXPECT_EQ(result["route"]["rules"], json::array({ apiDirect, dnsHijack, udpBlock }));
    EXPECT_EQ(result["dns"]["rules"], json::array({ apiLocalDns }));
    EXPECT_EQ(result["dns"]["reverse_mapping"], true);
    EXPECT_FALSE(result["route"].contains("rule_set"));
}

TEST(RoutingRewrite, CustomRulesKeepTheirOrderAndStoredValues)
{
    const json result = customRules({
                                        rule(Kind::ipCIDR, "10.0.0.0/8", KelvraRoutingAction::direct),
                                        rule(Kind::domainSuffix, "ads.test", KelvraRoutingAction::block),
                                        rule(Kind::domain, "Shop.Example.TEST", KelvraRoutingAction::vpn),
                                        rule(Kind::domainSuffix, "corp.test", KelvraRoutingAction::direct),
                                    })
                            .apply(baseConfiguration(), hosts);
    // Rules aren't grouped by action: the two direct ones stay apart, first and last. A blocked
    // rule becomes the action "reject" and doesn't use the "block" outbound, and the capitals in a
    // stored domain are kept.
    EXPECT_EQ(result["route"]["rules"],
        json::array({ apiDirect, dnsHijack, { { "ip_cidr", { "10.0.0.0/8" } }, { "outbound", "direct" } },
            { { "domain_suffix", { "ads.test" } }, { "action", "reject" } },
            { { "domain", { "Shop.Example.TEST" } }, { "outbound", "proxy" } },
            { { "domain_suffix", { "corp.test" } }, { "outbound", "direct" } }, udpBlock }));
    // Four custom rules give three DNS entries, as an address range has no name to look up. The
    // rest follow their route: vpn resolves through cloudflare, direct resolves locally, and block
    // is rejected here too.
    EXPECT_EQ(result["dns"]["rules"],
        json::array({ apiLocalDns, { { "domain_suffix", { "ads.test" } }, { "action", "reject" } },
            { { "domain", { "Shop.Example.TEST" } }, { "server", "cloudflare" } },
            { { "domain_suffix", { "corp.test" } }, { "server", "local" } } }));
}

// The prefix is read as a number and written back plainly, so "+08" becomes 8 and "-0" becomes 0.
// The IPv6 address is also lowered, unlike a domain, which keeps its capitals.
TEST(RoutingRewrite, StoredRangesGoOutWithACanonicalPrefix)
{
    // Written by an older version that kept the prefix as typed.
    const json result = customRules({ rule(Kind::ipCIDR, "10.0.0.0/+08", KelvraRoutingAction::vpn),
                                        rule(Kind::ipCIDR, "2001:DB8::/-0", KelvraRoutingAction::block) })
                            .apply(baseConfiguration(), hosts);
    // The custom rules start at index 2, after the service host entry and the DNS entry.
    EXPECT_EQ(result["route"]["rules"][2], (json { { "ip_cidr", { "10.0.0.0/8" } }, { "outbound", "proxy" } }));
    EXPECT_EQ(result["route"]["rules"][3], (json { { "ip_cidr", { "2001:db8::/0" } }, { "action", "reject" } }));
}

TEST(RoutingRewrite, OneInvalidStoredRuleFailsTheWholeRewrite)
{
    // The bad rule sits between two good ones, since an IPv4 prefix ends at 32. It is neither
    // skipped nor dropped: apply() fails and gives no configuration at all.
    const KelvraRoutingPolicy policy = customRules({
        rule(Kind::domain, "fine.test", KelvraRoutingAction::vpn),
        rule(Kind::ipCIDR, "10.0.0.0/33", KelvraRoutingAction::direct),
        rule(Kind::domain, "also-fine.test", KelvraRoutingAction::vpn),
    });
    EXPECT_EQ(test::routingFailure([&] { policy.apply(baseConfiguration(), hosts); }), Failure::invalidRule);
}

TEST(RoutingRewrite, CountryDirectNeedsIntactRecordedRuleSets)
{
    // Holds an intact cn record but none for ru, which counts as missing because china never
    // stands in for another country.
    KelvraRoutingPolicy withoutRecord = policyIn(KelvraRoutingMode::chinaDirect);
    withoutRecord.directCountry = KelvraDirectCountry::ru;
    withoutRecord.china = test::recordedRuleSets(QStringLiteral("cn"));
    EXPECT_EQ(test::routingFailure([&] { withoutRecord.apply(baseConfiguration(), hosts); }), Failure::missingChinaRules);

    const KelvraRoutingPolicy deleted = countryDirect();
    // The record itself stays whole, so the failure shows that apply() looks at the files again
    // and doesn't rely on the record alone.
    QFile::remove(deleted.china->geoipPath);
    EXPECT_EQ(test::routingFailure([&] { deleted.apply(baseConfiguration(), hosts); }), Failure::missingChinaRules);

    const KelvraRoutingPolicy changed = countryDirect();
    // Must come after countryDirect(), so that the digest already on record no longer fits the
    // file.
    test::writeRuleSetFile(QStringLiteral("geoip-cn.srs"), test::ruleSetBytes("geoip of cN"));
    EXPECT_EQ(test::routingFailure([&] { changed.apply(baseConfiguration(), hosts); }), Failure::invalidRuleSet);
}

TEST(RoutingRewrite, ConfigurationWithoutRouteAndDnsObjectsIsRefusedInEveryMode)
{
    json noDns = baseConfiguration();
    noDns.erase("dns");
    json routeNotObject = baseConfiguration();
    routeNotObject["route"] = json::array();
    // The shape of the configuration is checked before the rule sets. policyIn() stores no record,
    // so chinaDirect would report missingChinaRules if the order were the other way round. An
    // array or null at the top level is refused in the same way as a missing "dns" object.
    for (KelvraRoutingMode mode : allRoutingModes) {
        for (const json& configuration : { noDns, routeNotObject, json::array(), json() }) {
            EXPECT_EQ(test::routingFailure([&] { policyIn(mode).apply(configuration, hosts); }), Failure::invalidRule)
                << rawValue(mode).toStdString() << " " << configuration.dump();
        }
    }
}

TEST(RoutingRewrite, ModeChangesAreIdempotentAndTouchNothingElse)
{
    json base = baseConfiguration();
    // These two members have nothing to do with routing modes and are there to show that apply()
    // carries them through.
    base["dns"]["strategy"] = "ipv4_only";
    base["experimental"] = { { "cache_file", { { "enabled", true } } } };
    const json original = base;

    // One policy for each mode, so the loops below cover all nine ordered pairs.
    const std::vector<KelvraRoutingPolicy> policies = {
        policyIn(KelvraRoutingMode::fullVPN),
        countryDirect(),
        customRules({ rule(Kind::domain, "a.test", KelvraRoutingAction::direct) }),
    };
    for (const KelvraRoutingPolicy& a : policies) {
        const json once = a.apply(base, hosts);
        EXPECT_EQ(once["outbounds"], base["outbounds"]);
        EXPECT_EQ(once["inbounds"], base["inbounds"]);
        EXPECT_EQ(once["experimental"], base["experimental"]);
        EXPECT_EQ(once["dns"]["servers"], base["dns"]["servers"]);
        EXPECT_EQ(once["dns"]["strategy"], "ipv4_only");
        EXPECT_EQ(once["route"]["auto_detect_interface"], true);
        for (const KelvraRoutingPolicy& b : policies) {
            SCOPED_TRACE(rawValue(a.mode).toStdString() + " then " + rawValue(b.mode).toStdString());
            // Going from a to b and back must give exactly what a gave at first, so no mode may
            // leave anything behind. When a and b are the same policy, this shows that applying it
            // repeatedly changes nothing.
            EXPECT_EQ(a.apply(b.apply(once, hosts), hosts), once);
        }
    }
    // apply() returns a new configuration and leaves its argument as it was.
    EXPECT_EQ(base, original);
}

TEST(RoutingRewrite, FinalsPassThroughOutsideFullVpn)
{
    // Both finals differ from "proxy" and "cloudflare", the values that full VPN sets. Passing
    // through full VPN therefore loses them, as the other modes keep whatever they are given.
    json base = baseConfiguration();
    base["route"]["final"] = "direct";
    base["dns"]["final"] = "local";
    for (const KelvraRoutingPolicy& policy : { countryDirect(), customRules({}) }) {
        const json result = policy.apply(base, hosts);
        EXPECT_EQ(result["route"]["final"], "direct");
        EXPECT_EQ(result["dns"]["final"], "local");
    }
    const json full = policyIn(KelvraRoutingMode::fullVPN).apply(base, hosts);
    EXPECT_EQ(full["route"]["final"], "proxy");
    EXPECT_EQ(full["dns"]["final"], "cloudflare");
}

// A stored profile is written with the custom rules' entries one at a time: the text is the
// canonical text of the configuration apply() gives, also after the per-application filter
// added its rules, and with no custom rule or in the other modes.
TEST(RoutingRewrite, TheStoredTextIsTheTextOfTheAppliedConfiguration)
{
    // Mixes the three kinds and actions with values that change on the way out, such as "/016",
    // which is written as 16, and values that don't, such as the capitals in "Upper.Example".
    const KelvraRoutingPolicy custom = customRules({ rule(Kind::domain, "api.example.com", KelvraRoutingAction::vpn),
        rule(Kind::ipCIDR, "10.1.0.0/016", KelvraRoutingAction::direct), rule(Kind::domainSuffix, "ads.example", KelvraRoutingAction::block),
        rule(Kind::domainSuffix, "Upper.Example", KelvraRoutingAction::direct), rule(Kind::ipCIDR, "fd00::/8", KelvraRoutingAction::block) });
    for (const KelvraRoutingPolicy& policy : { custom, customRules({}), policyIn(KelvraRoutingMode::fullVPN), countryDirect() }) {
        SCOPED_TRACE(rawValue(policy.mode).toStdString());
        EXPECT_EQ(policy.route(baseConfiguration(), hosts).canonicalText(), CanonicalJson::write(policy.apply(baseConfiguration(), hosts)));

        KelvraRoutingRewrite::Routed filtered = policy.route(baseConfiguration(), hosts);
        json applied = policy.apply(baseConfiguration(), hosts);
        const json processRule = json::parse(R"({"process_path":["/usr/bin/curl"],"outbound":"direct"})");
        // The same rule goes into both forms at index 2. With custom rules that is right after the
        // service host and DNS entries, ahead of the first custom rule. In full VPN the list has
        // just two entries, so it lands at the end.
        for (json* configuration : { &filtered.configuration, &applied }) {
            json& rules = (*configuration)["route"]["rules"];
            rules.insert(rules.begin() + 2, processRule);
        }
        EXPECT_EQ(filtered.canonicalText(), CanonicalJson::write(applied));
        // expanded() is called on the moved object, so the text has to be read from it first.
        EXPECT_EQ(std::move(filtered).expanded(), applied);
    }
}

TEST(RoutingHosts, ComeFromTheServiceAddressAndTheVendorSetting)
{
    // Only the host is taken from the address; the port 8443 and the path are dropped. This check
    // expects an empty vendor list, so it must run before the vendor setting is stored below.
    qputenv("KELVRA_API_BASE", "https://api.example.net:8443/base/");
    EXPECT_EQ(KelvraRoutingHosts::current(), (KelvraRoutingHosts { { QStringLiteral("api.example.net") }, {} }));

    // Without the override, the service address setting.
    qunsetenv("KELVRA_API_BASE");
    UserDefaults::standard().set(KelvraServiceSettings::apiBaseKey, QStringLiteral("https://service.example.org"));
    // Entries are trimmed and empty ones dropped, with the order kept, so three stored values give
    // two suffixes. An empty suffix that got through could match every host.
    UserDefaults::standard().set(KelvraRoutingHosts::vendorDomainSuffixesKey,
        QStringList { QStringLiteral(" vendor.example "), QString(), QStringLiteral("cdn.vendor.example") });
    EXPECT_EQ(KelvraRoutingHosts::current(),
        (KelvraRoutingHosts { { QStringLiteral("service.example.org") },
            { QStringLiteral("vendor.example"), QStringLiteral("cdn.vendor.example") } }));
}
