/*
 * Feeds configuration text to ZovavuCheckConfig and compares the outcome with the exact message
 * expected, or with the marker errorOf returns when there is no error. The texts are either
 * literals or documents from the builders in ProductConfigurations.h, turned into text by
 * productText and in some tests damaged in one place first. Local rule sets are looked up on disk,
 * so writeRuleSet puts real files below the shared directory before such a document is checked.
 * The base path given to ZovavuSetup is state that outlives a call: relative rule-set paths are
 * resolved against it, so setup has to come before the check that depends on it.
 */
#include "Library/core/AtomicFile.h"
#include "Library/core/FilePath.h"
#include "Library/engine/ZovavuCheckConfig.h"
#include "Library/engine/ZovavuFormatConfig.h"
#include "Library/engine/ZovavuSetup.h"
#include "tests/engine/ProductConfigurations.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kelvra;
using nlohmann::json;

namespace {

// One row of the rejection table: a JSON text and the whole description expected for it. The
// description starts with the path of the offending value, written with dots for members and [n]
// for zero-based array positions, then a colon and the broken rule. It is compared for equality,
// so rewording a message in the check means changing its rows here.
struct Rejected {
    const char* document;
    const char* error;
};

// Folds both outcomes into one string, so a single EXPECT_EQ covers acceptance and rejection, and
// a configuration that is refused by mistake shows its reason in the failure output. The marker is
// in parentheses, unlike the expected descriptions, which begin with a path or with "Invalid
// JSON".
QString errorOf(const QString& text)
{
    const std::optional<ZovavuError> error = ZovavuCheckConfig(text);
    return error ? error->description() : QStringLiteral("(accepted)");
}

// A binary rule set: "SRS", a version byte, rule data.
QString writeRuleSet(const QString& name, QByteArray bytes = QByteArrayLiteral("SRS\x01rule-data"))
{
    // RelativeRuleSetPathsAreReadAgainstTheSetUpBasePath spells out the part below the shared
    // directory, "rulesets/rev/1", by hand, so the two have to change together. mkpath creates the
    // missing parents and also succeeds when the directory is already there, which lets tests call
    // this repeatedly.
    const QString directory = FilePath::sharedDirectory() + QStringLiteral("/rulesets/rev/1");
    QDir().mkpath(directory);
    const QString path = directory + QLatin1Char('/') + name;
    AtomicFile::write(path, bytes);
    return path;
}

} // namespace

// Guards against the check becoming stricter than what the builders produce. Each document is
// checked twice, as productText writes it and again after formatting, so a change in either the
// check or the formatter can fail here.
TEST(ZovavuCheckConfig, AcceptsEveryConfigurationShapeTheProductWrites)
{
    using test::ProbeGroups;
    // The files must exist before the country-direct document is checked, because a local rule set
    // is opened and its first bytes are read. Both get the default bytes; there the escape \x01
    // ends before "rule-data" only because "r" is not a hexadecimal digit.
    const QString geosite = writeRuleSet(QStringLiteral("geosite-category-ru.srs"));
    const QString geoip = writeRuleSet(QStringLiteral("geoip-ru.srs"));
    const std::pair<const char*, json> documents[] = {
        { "full VPN base", test::baseConfiguration() },
        { "custom rules", test::customRulesConfiguration() },
        { "country direct", test::countryDirectConfiguration(geosite, geoip) },
        { "probe, chunks of four", test::probeConfiguration(9, ProbeGroups::chunks, {}) },
        { "probe, one group per profile, bound to en0", test::probeConfiguration(3, ProbeGroups::perProfile, QStringLiteral("en0")) },
        { "probe, authenticated", test::probeConfiguration(1, ProbeGroups::authenticated, QStringLiteral("en0")) },
    };
    for (const auto& [name, document] : documents) {
        SCOPED_TRACE(name);
        // productText escapes "/", so rule-set paths, URLs and address prefixes arrive as "\/" and
        // the check has to see them decoded.
        const QString text = test::productText(document);
        EXPECT_EQ(errorOf(text), QStringLiteral("(accepted)"));
        // The editor's Format action must not turn an accepted text into a rejected one.
        EXPECT_EQ(errorOf(ZovavuFormatConfig(text)), QStringLiteral("(accepted)"));
    }
}

// Holds the tolerant side of the check: sections and options it has no rule for are passed over,
// and optional parts may be absent. An inbound may go without a tag, a route rule with an action
// such as "sniff" needs no outbound, and a "predefined" DNS rule needs no server. Adding a
// stricter rule to the check can break these texts even when the product's own configurations
// still pass.
TEST(ZovavuCheckConfig, AcceptsMembersAndShapesBeyondTheProducts)
{
    const char* accepted[] = {
        "{}",
        " \n{}\t\n",
        R"({"future_section":{"x":1},"outbounds":[{"type":"direct","tag":"d","new_option":[1,2]}]})",
        R"({"outbounds":[{"type":"direct","tag":"a"},{"type":"direct","tag":"b"},
            {"type":"selector","tag":"pick","outbounds":["a","b"],"default":"b"},
            {"type":"urltest","tag":"auto","outbounds":["a","pick"],"url":"https://example.com","interval":"1s"}],
           "route":{"final":"auto"}})",
        R"({"dns":{"servers":[{"type":"local","tag":"local"},{"type":"tls","tag":"t","server":"9.9.9.9","server_port":853,"domain_resolver":"local"}]},
            "outbounds":[{"type":"vless","tag":"p","server":"vpn.example","server_port":1,"domain_resolver":{"server":"local","strategy":"ipv4_only"}},
                         {"type":"trojan","tag":"q","server":"vpn.example","server_port":65535}],
            "route":{"default_domain_resolver":"t","final":"q"}})",
        R"({"inbounds":[{"type":"mixed","tag":"m","listen":"127.0.0.1","listen_port":2080},{"type":"socks","tag":"s","detour":"m"}],
            "outbounds":[{"type":"direct","tag":"d"}],
            "route":{"rules":[{"inbound":["m","s"],"outbound":"d"},{"inbound":"s","action":"reject"}]}})",
        R"({"outbounds":[{"type":"direct","tag":"d"}],
            "route":{"rules":[{"type":"logical","mode":"or","rules":[{"port":[80,443]},{"ip_cidr":"192.168.0.0/16"},
                {"type":"logical","mode":"and","rules":[{"source_ip_cidr":["fd00::/8","10.1.2.3"]},{"source_port":5353}]}],"outbound":"d"}]}})",
        R"({"dns":{"servers":[{"type":"local","tag":"l"},{"type":"fakeip","tag":"f","inet4_range":"198.18.0.0/15","inet6_range":"fc00::/18"}],
            "rules":[{"outbound":"any","server":"l"},{"query_type":["A"],"server":"f"},{"domain":["x.example"],"action":"predefined","rcode":"NXDOMAIN"}],
            "final":"l"}})",
        R"({"outbounds":[{"type":"direct","tag":"d"}],
            "route":{"rule_set":[{"type":"remote","tag":"r","url":"https://rules.example/geoip-cn.srs","download_detour":"d"},
                                 {"type":"remote","tag":"s","format":"source","url":"http://rules.example/list"},
                                 {"type":"inline","tag":"i","rules":[{"domain_suffix":["example"]}]}],
                     "rules":[{"rule_set":["r","s","i"],"outbound":"d"}]}})",
        R"({"dns":{"servers":[{"type":"local","tag":"l"}]},
            "route":{"rules":[{"action":"sniff"},{"action":"resolve","server":"l"},{"action":"hijack-dns"},{"action":"reject"},{"action":"route-options","udp_timeout":"10s"}]}})",
        R"({"inbounds":[{"type":"tun","address":["172.19.0.1/30","fdfe:dcba:9876::1/126"],"route_address":"0.0.0.0/0","route_exclude_address":["::/0"]}],
            "outbounds":[{"type":"wireguard","tag":"wg","local_address":["10.7.0.2/32"]}]})",
    };
    // The literals go to the check directly and not through productText, which would write them
    // compact with sorted keys and lose the whitespace and member order being tested.
    for (const char* document : accepted) {
        SCOPED_TRACE(document);
        EXPECT_EQ(errorOf(QString::fromUtf8(document)), QStringLiteral("(accepted)"));
    }
}

// Each text is meant to break one rule, except the last two rows, which break two and fix the
// order of reporting. In the first of those, the bad port of outbounds[0] is reported although the
// unknown "route.final" comes earlier in the text, because definitions are read before references
// are resolved. In the second, both detours are unknown and the lower array index wins. A new rule
// placed earlier in the check can therefore change which message an existing row gets.
TEST(ZovavuCheckConfig, NamesTheFirstBrokenRuleAndWhereItIs)
{
    // Near misses are chosen to catch lenient conversions. 65536 is one past the range and would
    // wrap to 0 in 16 bits; 18446744073709551615 is the largest unsigned 64-bit number and would
    // turn into -1 if read as signed. "443" and 443.5 are refused rather than converted. Prefix
    // lengths stop at 32 for IPv4 and 128 for IPv6, hence /33 and /129, and a sign ("/+8"), an
    // empty length or a zone ("%eth0") is refused too. The path gains an index only for arrays:
    // "port":[53,0] fails at port[1], "source_port":99999 at source_port itself.
    const Rejected rejected[] = {
        // Document and sections
        { "[]", "configuration: must be a JSON object" },
        { R"({"outbounds":{}})", "outbounds: must be an array" },
        { R"({"outbounds":[1]})", "outbounds[0]: must be an object" },
        { R"({"route":[]})", "route: must be an object" },
        { R"({"dns":{"rules":{}}})", "dns.rules: must be an array" },
        { R"({"log":{"level":"verbose"}})", "log.level: unknown log level \"verbose\"" },
        // Types
        { R"({"outbounds":[{"tag":"a"}]})", "outbounds[0].type: missing" },
        { R"({"outbounds":[{"type":"vlss","tag":"a"}]})", "outbounds[0].type: unknown outbound type \"vlss\"" },
        { R"({"inbounds":[{"type":"tunnel"}]})", "inbounds[0].type: unknown inbound type \"tunnel\"" },
        { R"({"dns":{"servers":[{"type":"doh","tag":"x"}]}})", "dns.servers[0].type: unknown DNS server type \"doh\"" },
        { R"({"route":{"rule_set":[{"type":"file","tag":"x"}]}})", "route.rule_set[0].type: unknown rule-set type \"file\"" },
        // Tags
        { R"({"outbounds":[{"type":"direct"}]})", "outbounds[0].tag: missing" },
        { R"({"outbounds":[{"type":"direct","tag":""}]})", "outbounds[0].tag: must not be empty" },
        { R"({"outbounds":[{"type":"direct","tag":7}]})", "outbounds[0].tag: must be a text" },
        { R"({"outbounds":[{"type":"direct","tag":"a"},{"type":"block","tag":"a"}]})",
            "outbounds[1].tag: the outbound tag \"a\" is already used at outbounds[0].tag" },
        { R"({"inbounds":[{"type":"tun","tag":"in"},{"type":"mixed","tag":"in"}]})",
            "inbounds[1].tag: the inbound tag \"in\" is already used at inbounds[0].tag" },
        { R"({"dns":{"servers":[{"type":"local","tag":"l"},{"type":"local","tag":"l"}]}})",
            "dns.servers[1].tag: the DNS server tag \"l\" is already used at dns.servers[0].tag" },
        // Ports
        { R"({"outbounds":[{"type":"vless","tag":"p","server_port":0}]})", "outbounds[0].server_port: must be a port from 1 to 65535" },
        { R"({"outbounds":[{"type":"vless","tag":"p","server_port":65536}]})", "outbounds[0].server_port: must be a port from 1 to 65535" },
        { R"({"outbounds":[{"type":"vless","tag":"p","server_port":-1}]})", "outbounds[0].server_port: must be a port from 1 to 65535" },
        { R"({"outbounds":[{"type":"vless","tag":"p","server_port":"443"}]})", "outbounds[0].server_port: must be a port from 1 to 65535" },
        { R"({"outbounds":[{"type":"vless","tag":"p","server_port":443.5}]})", "outbounds[0].server_port: must be a port from 1 to 65535" },
        { R"({"outbounds":[{"type":"vless","tag":"p","server_port":18446744073709551615}]})", "outbounds[0].server_port: must be a port from 1 to 65535" },
        { R"({"inbounds":[{"type":"mixed","listen_port":70000}]})", "inbounds[0].listen_port: must be a port from 1 to 65535" },
        { R"({"dns":{"servers":[{"type":"tls","tag":"t","server_port":0}]}})", "dns.servers[0].server_port: must be a port from 1 to 65535" },
        { R"({"route":{"rules":[{"port":[53,0],"action":"hijack-dns"}]}})", "route.rules[0].port[1]: must be a port from 1 to 65535" },
        { R"({"dns":{"rules":[{"source_port":99999,"action":"reject"}]}})", "dns.rules[0].source_port: must be a port from 1 to 65535" },
        // Address prefixes
        { R"({"inbounds":[{"type":"tun","address":["172.19.0.1/33"]}]})",
            "inbounds[0].address[0]: \"172.19.0.1/33\" is not an IP address or address prefix" },
        { R"({"inbounds":[{"type":"tun","route_address":"fdfe::1/129"}]})",
            "inbounds[0].route_address: \"fdfe::1/129\" is not an IP address or address prefix" },
        { R"({"route":{"rules":[{"ip_cidr":["10.0.0/8"],"action":"reject"}]}})",
            "route.rules[0].ip_cidr[0]: \"10.0.0/8\" is not an IP address or address prefix" },
        { R"({"route":{"rules":[{"ip_cidr":["10.0.0.0/"],"action":"reject"}]}})",
            "route.rules[0].ip_cidr[0]: \"10.0.0.0/\" is not an IP address or address prefix" },
        { R"({"route":{"rules":[{"ip_cidr":"10.0.0.0/+8","action":"reject"}]}})",
            "route.rules[0].ip_cidr: \"10.0.0.0/+8\" is not an IP address or address prefix" },
        { R"({"route":{"rules":[{"ip_cidr":["example.com"],"action":"reject"}]}})",
            "route.rules[0].ip_cidr[0]: \"example.com\" is not an IP address or address prefix" },
        { R"({"route":{"rules":[{"source_ip_cidr":[10],"action":"reject"}]}})", "route.rules[0].source_ip_cidr[0]: must be a text" },
        { R"({"dns":{"servers":[{"type":"fakeip","tag":"f","inet4_range":"198.18.0.0/40"}]}})",
            "dns.servers[0].inet4_range: \"198.18.0.0/40\" is not an IP address or address prefix" },
        { R"({"outbounds":[{"type":"wireguard","tag":"wg","local_address":["10.7.0.2/32","fe80::1%eth0"]}]})",
            "outbounds[0].local_address[1]: \"fe80::1%eth0\" is not an IP address or address prefix" },
        // References
        { R"({"outbounds":[{"type":"direct","tag":"direct"}],"route":{"rules":[{"port":80,"outbound":"proxyy"}]}})",
            "route.rules[0].outbound: no outbound has the tag \"proxyy\"" },
        { R"({"outbounds":[{"type":"direct","tag":"direct"}],"route":{"final":"proxy"}})", "route.final: no outbound has the tag \"proxy\"" },
        { R"({"dns":{"servers":[{"type":"local","tag":"local"}],"final":"cloudflare"}})", "dns.final: no DNS server has the tag \"cloudflare\"" },
        { R"({"dns":{"servers":[{"type":"local","tag":"local"}],"rules":[{"domain":["x"],"server":"remote"}]}})",
            "dns.rules[0].server: no DNS server has the tag \"remote\"" },
        { R"({"dns":{"servers":[{"type":"https","tag":"doh","server":"1.1.1.1","detour":"proxy"}]}})",
            "dns.servers[0].detour: no outbound has the tag \"proxy\"" },
        { R"({"outbounds":[{"type":"vless","tag":"p","domain_resolver":"local"}]})", "outbounds[0].domain_resolver: no DNS server has the tag \"local\"" },
        { R"({"outbounds":[{"type":"vless","tag":"p","domain_resolver":{"server":"local"}}]})",
            "outbounds[0].domain_resolver.server: no DNS server has the tag \"local\"" },
        { R"({"outbounds":[{"type":"vless","tag":"p","domain_resolver":{"strategy":"prefer_ipv4"}}]})", "outbounds[0].domain_resolver.server: missing" },
        { R"({"outbounds":[{"type":"vless","tag":"p","domain_resolver":5}]})", "outbounds[0].domain_resolver: must be a text or an object" },
        { R"({"route":{"default_domain_resolver":"local"}})", "route.default_domain_resolver: no DNS server has the tag \"local\"" },
        { R"({"outbounds":[{"type":"direct","tag":"a","detour":"b"}]})", "outbounds[0].detour: no outbound has the tag \"b\"" },
        { R"({"inbounds":[{"type":"mixed","detour":"nowhere"}]})", "inbounds[0].detour: no inbound has the tag \"nowhere\"" },
        { R"({"outbounds":[{"type":"selector","tag":"s","outbounds":[]}]})",
            "outbounds[0].outbounds: a \"selector\" needs a non-empty array of outbound tags" },
        { R"({"outbounds":[{"type":"urltest","tag":"u"}]})", "outbounds[0].outbounds: a \"urltest\" needs a non-empty array of outbound tags" },
        { R"({"outbounds":[{"type":"direct","tag":"a"},{"type":"urltest","tag":"u","outbounds":["a","b"]}]})",
            "outbounds[1].outbounds[1]: no outbound has the tag \"b\"" },
        { R"({"outbounds":[{"type":"direct","tag":"a"},{"type":"direct","tag":"c"},{"type":"selector","tag":"s","outbounds":["a"],"default":"c"}]})",
            "outbounds[2].default: \"c\" is not one of the group's outbounds" },
        { R"({"outbounds":[{"type":"direct","tag":"a"}],"route":{"rules":[{"rule_set":["geosite-cn"],"outbound":"a"}]}})",
            "route.rules[0].rule_set[0]: no rule set has the tag \"geosite-cn\"" },
        { R"({"outbounds":[{"type":"direct","tag":"a"}],"route":{"rules":[{"inbound":"tun-in","outbound":"a"}]}})",
            "route.rules[0].inbound: no inbound has the tag \"tun-in\"" },
        { R"({"dns":{"servers":[{"type":"local","tag":"l"}],"rules":[{"outbound":["gone"],"server":"l"}]}})",
            "dns.rules[0].outbound[0]: no outbound has the tag \"gone\"" },
        { R"({"outbounds":[{"type":"direct","tag":"a"}],"route":{"rule_set":[{"type":"remote","tag":"r","url":"https://x.example/r.srs","download_detour":"b"}]}})",
            "route.rule_set[0].download_detour: no outbound has the tag \"b\"" },
        // Rules and actions
        { R"({"route":{"rules":[{"port":80}]}})", "route.rules[0].outbound: missing" },
        { R"({"route":{"rules":[{"port":53,"action":"hijack"}]}})", "route.rules[0].action: unknown route action \"hijack\"" },
        { R"({"dns":{"rules":[{"domain":["x"]}]}})", "dns.rules[0].server: missing" },
        { R"({"dns":{"rules":[{"domain":["x"],"action":"hijack-dns"}]}})", "dns.rules[0].action: unknown DNS rule action \"hijack-dns\"" },
        { R"({"route":{"rules":[{"type":"weird","action":"reject"}]}})", "route.rules[0].type: unknown rule type \"weird\"" },
        { R"({"route":{"rules":[{"type":"logical","mode":"xor","rules":[{"port":1}],"action":"reject"}]}})", "route.rules[0].mode: must be \"and\" or \"or\"" },
        { R"({"route":{"rules":[{"type":"logical","mode":"and","rules":[],"action":"reject"}]}})",
            "route.rules[0].rules: a logical rule needs a non-empty array of rules" },
        { R"({"route":{"rules":[{"type":"logical","mode":"and","rules":[{"port":0}],"action":"reject"}]}})",
            "route.rules[0].rules[0].port: must be a port from 1 to 65535" },
        { R"({"route":{"rules":[{"type":"logical","mode":"and","rules":[{"rule_set":"gone"}],"action":"reject"}]}})",
            "route.rules[0].rules[0].rule_set: no rule set has the tag \"gone\"" },
        // Rule sets
        { R"({"route":{"rule_set":[{"type":"local","tag":"x","format":"binary"}]}})", "route.rule_set[0].path: missing" },
        { R"({"route":{"rule_set":[{"type":"local","tag":"x","format":"text","path":"x.srs"}]}})",
            "route.rule_set[0].format: must be \"binary\" or \"source\"" },
        { R"({"route":{"rule_set":[{"type":"local","tag":"x","path":"rules.bin"}]}})",
            "route.rule_set[0].format: missing, and the file name does not tell it" },
        { R"({"route":{"rule_set":[{"type":"remote","tag":"x","url":"ftp://rules.example/x.srs"}]}})",
            "route.rule_set[0].url: \"ftp://rules.example/x.srs\" is not an http or https URL" },
        { R"({"route":{"rule_set":[{"type":"remote","tag":"x","url":"https:///x.srs"}]}})",
            "route.rule_set[0].url: \"https:///x.srs\" is not an http or https URL" },
        { R"({"route":{"rule_set":[{"type":"inline","tag":"x","rules":{}}]}})", "route.rule_set[0].rules: must be an array" },
        { R"({"route":{"rule_set":[{"type":"inline","tag":"x"},{"type":"inline","tag":"x"}]}})",
            "route.rule_set[1].tag: the rule set tag \"x\" is already used at route.rule_set[0].tag" },
        // The first broken rule wins: definitions are read before references.
        { R"({"route":{"final":"nowhere"},"outbounds":[{"type":"vless","tag":"p","server_port":0}]})",
            "outbounds[0].server_port: must be a port from 1 to 65535" },
        { R"({"outbounds":[{"type":"direct","tag":"a","detour":"x"},{"type":"direct","tag":"b","detour":"y"}]})",
            "outbounds[0].detour: no outbound has the tag \"x\"" },
    };
    // Calls the check itself instead of errorOf because the domain and the code are compared as
    // well as the description.
    for (const Rejected& row : rejected) {
        SCOPED_TRACE(row.document);
        const std::optional<ZovavuError> error = ZovavuCheckConfig(QString::fromUtf8(row.document));
        // Has to be an ASSERT: the lines below dereference the optional, which is undefined when
        // it is empty. It also ends the whole test, so rows after a wrongly accepted one are not
        // run.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->description(), QString::fromUtf8(row.error));
        EXPECT_EQ(error->domain(), QStringLiteral("Zovavu"));
        // Every text in the table parses as JSON, even "[]", so the code is invalidConfiguration;
        // text that cannot be parsed gets invalidJSON instead.
        EXPECT_EQ(error->code(), ZovavuError::invalidConfiguration);
    }
}

// Damages one value at a time in a fresh copy of a product document, so the reported path is
// tested on configurations of realistic size. The indices used here follow the order in which the
// builders emit outbounds and rules. The non-const operator[] of nlohmann::json creates missing
// members and fills arrays up with null instead of failing, so after a reordering in a builder the
// damage lands on another element and both index and expected path must be adjusted.
TEST(ZovavuCheckConfig, RejectsBrokenProductConfigurationsAtTheRightPlace)
{
    json badPort = test::baseConfiguration();
    badPort["outbounds"][0]["server_port"] = 0;
    EXPECT_EQ(errorOf(test::productText(badPort)), QStringLiteral("outbounds[0].server_port: must be a port from 1 to 65535"));

    json typo = test::baseConfiguration();
    typo["route"]["rules"][1]["outbound"] = "blok";
    EXPECT_EQ(errorOf(test::productText(typo)), QStringLiteral("route.rules[1].outbound: no outbound has the tag \"blok\""));

    json badRule = test::customRulesConfiguration();
    // The braces make a one-element array, not a plain string, which is why the expected path ends
    // in ip_cidr[0].
    badRule["route"]["rules"][5]["ip_cidr"] = { "10.0.0.0/33" };
    EXPECT_EQ(errorOf(test::productText(badRule)),
        QStringLiteral("route.rules[5].ip_cidr[0]: \"10.0.0.0/33\" is not an IP address or address prefix"));

    // A probe group that names a server whose outbound could not be built.
    json probe = test::probeConfiguration(2, test::ProbeGroups::chunks, {});
    // Erasing index 1 drops the second server's outbound and moves the group from index 2 to 1.
    // The group still lists both servers, so its second entry, outbounds[1].outbounds[1], is the
    // one left without a target.
    probe["outbounds"].erase(1);
    EXPECT_EQ(errorOf(test::productText(probe)), QStringLiteral("outbounds[1].outbounds[1]: no outbound has the tag \"probe-1\""));
}

// A local rule set must be a file, and a binary one must also start with the bytes "SRS".
// countryDirectConfiguration puts its first argument in rule_set[0] and its second in rule_set[1],
// so each case pairs one bad path with a good one and the index shows which was refused.
TEST(ZovavuCheckConfig, LocalRuleSetFilesMustExistAndBeBinaryRuleSets)
{
    const QString geosite = writeRuleSet(QStringLiteral("geosite-category-ru.srs"));
    const QString geoip = writeRuleSet(QStringLiteral("geoip-ru.srs"));
    // Nothing may write a file of this name, in this or another test, or the first expectation
    // below no longer holds.
    const QString missing = FilePath::sharedDirectory() + QStringLiteral("/rulesets/rev/1/gone.srs");
    EXPECT_EQ(errorOf(test::productText(test::countryDirectConfiguration(geosite, missing))),
        QStringLiteral("route.rule_set[1].path: the rule-set file %1 does not exist").arg(missing));

    // The ".srs" ending makes the format binary in name only; the content decides, so a web page
    // saved under that name is refused.
    const QString html = writeRuleSet(QStringLiteral("page.srs"), QByteArrayLiteral("<html>not a rule set</html>"));
    EXPECT_EQ(errorOf(test::productText(test::countryDirectConfiguration(html, geoip))),
        QStringLiteral("route.rule_set[0].path: the rule-set file %1 is not a binary rule set (it does not start with \"SRS\")").arg(html));

    // The signature is compared with case. Here contains is enough, as the full wording with the
    // path is already fixed by the case above.
    const QString lowerCase = writeRuleSet(QStringLiteral("lower.srs"), QByteArrayLiteral("srs\x01"));
    EXPECT_TRUE(errorOf(test::productText(test::countryDirectConfiguration(geosite, lowerCase))).contains(QStringLiteral("is not a binary rule set")));

    // This directory exists, since writeRuleSet created it above, yet the message is the one for a
    // missing file: only a file counts as existing.
    const QString directory = FilePath::sharedDirectory() + QStringLiteral("/rulesets");
    EXPECT_EQ(errorOf(test::productText(test::countryDirectConfiguration(directory, geoip))),
        QStringLiteral("route.rule_set[0].path: the rule-set file %1 does not exist").arg(directory));

    // A source rule set is only required to exist.
    const QString source = writeRuleSet(QStringLiteral("custom.json"), QByteArrayLiteral(R"({"version":1,"rules":[]})"));
    // No format is given, so it is taken from the ".json" ending, which means source. In the
    // initializer the extra pair of braces after "rule_set" makes an array holding one object;
    // without it "rule_set" would be an object and fail for its shape.
    const json document = { { "route", { { "rule_set", { { { "type", "local" }, { "tag", "s" }, { "path", source.toStdString() } } } } } } };
    EXPECT_EQ(errorOf(test::productText(document)), QStringLiteral("(accepted)"));
}

// Checks one unchanged text under two base paths, first refused and then accepted, which shows
// that the path is resolved at the time of the check against the latest setup.
TEST(ZovavuCheckConfig, RelativeRuleSetPathsAreReadAgainstTheSetUpBasePath)
{
    // The file is written below the shared directory only, so the same relative path leads nowhere
    // from the working directory.
    writeRuleSet(QStringLiteral("geoip-cn.srs"));
    const QString relative = QStringLiteral("rulesets/rev/1/geoip-cn.srs");
    const json document = { { "route", { { "rule_set", { { { "type", "local" }, { "tag", "g" }, { "path", relative.toStdString() } } } } } } };
    const QString text = test::productText(document);

    ZovavuSetupOptions options;
    options.basePath = FilePath::workingDirectory();
    // ZovavuSetup returns an error or nothing. If it failed, the base path would not be the one
    // the next expectation is about, so the test stops here.
    ASSERT_FALSE(ZovavuSetup(options).has_value());
    // The message holds the resolved path, base path and relative part joined by "/", not just the
    // text from the configuration.
    EXPECT_EQ(errorOf(text), QStringLiteral("route.rule_set[0].path: the rule-set file %1/%2 does not exist").arg(options.basePath, relative));

    // A second setup replaces the first. The shared directory remains the base path for tests that
    // run later in the same process.
    options.basePath = FilePath::sharedDirectory();
    ASSERT_FALSE(ZovavuSetup(options).has_value());
    EXPECT_EQ(errorOf(text), QStringLiteral("(accepted)"));
}

TEST(ZovavuCheckConfig, TextThatIsNotJsonIsRejectedWithItsPosition)
{
    const std::pair<const char*, const char*> cases[] = {
        { "", "Invalid JSON at line 1, column 1:" },
        { "{} x", "Invalid JSON at line 1, column 4:" },
        { "\n\n{\"outbounds\":", "Invalid JSON at line 3, column 14:" },
        { "{\"a\":1,}", "Invalid JSON at line 1, column 8:" },
        { "{\"\xc3\xa9\":x}", "Invalid JSON at line 1, column 6:" },
        { "// comment\n{}", "Invalid JSON at line 1, column 1:" },
        { "{\"a\":1e400}", "Invalid JSON: number overflow" },
    };
    for (const auto& [text, prefix] : cases) {
        SCOPED_TRACE(text);
        const std::optional<ZovavuError> error = ZovavuCheckConfig(QString::fromUtf8(text));
        ASSERT_TRUE(error.has_value());
        // Only the beginning is compared, because the explanation following the position is not
        // fixed by this test.
        EXPECT_TRUE(error->description().startsWith(QString::fromUtf8(prefix))) << error->description().toStdString();
        EXPECT_EQ(error->code(), ZovavuError::invalidJSON);
    }
}

// Two limits work at different stages: at most 16 logical rules inside each other, found while
// walking the rules, and at most 512 levels of JSON nesting, found while reading the text. The
// three depths used here fall below both, between them, and above both.
TEST(ZovavuCheckConfig, DeeplyNestedLogicalRulesAreRefusedNotFollowed)
{
    // Written as text: a document this deep is more than the product's JSON writer is for.
    auto nested = [](int depth) {
        // Opens the document, "route", the rules array and one rule: four levels. Each pass of the
        // loop turns the current rule into a logical one and opens an array and an object inside
        // it, two levels more. Depth 1 gives
        // {"route":{"rules":[{"action":"reject","type":"logical","mode":"and","rules":[{"port":80}]}]}}.
        QString text = QStringLiteral(R"({"route":{"rules":[{"action":"reject",)");
        for (int i = 0; i < depth; ++i) {
            text += QStringLiteral(R"("type":"logical","mode":"and","rules":[{)");
        }
        text += QStringLiteral(R"("port":80)");
        // Closes the object and array of each pass, innermost first; the return below then closes
        // the outer rule, the rules array, "route" and the document.
        for (int i = 0; i < depth; ++i) {
            text += QStringLiteral("}]");
        }
        return text + QStringLiteral("}]}}");
    };
    EXPECT_EQ(errorOf(nested(16)), QStringLiteral("(accepted)"));
    // 200 passes give 4 + 2 * 200 = 404 levels, still under 512, so the text is read completely
    // and the limit on logical rules is the one that answers. Raising this depth above 254 would
    // test the other limit instead.
    const QString error = errorOf(nested(200));
    // The path repeats ".rules[0]" for every level walked, so only its start and the final message
    // are compared.
    EXPECT_TRUE(error.endsWith(QStringLiteral(": logical rules nest more than 16 deep"))) << error.toStdString();
    EXPECT_TRUE(error.startsWith(QStringLiteral("route.rules[0].rules[0].rules[0]"))) << error.left(80).toStdString();
    // Far deeper than any stack could follow: refused while reading, before any rule is walked.
    EXPECT_TRUE(errorOf(nested(100000)).endsWith(QStringLiteral(": nested deeper than 512 levels")));
}
