// How kelvra-system's on-demand evaluation decides: the network conditions of a rule, the
// probe URL that must answer 200, the connection rules of "evaluate connection" by the DNS
// search domains, and the journal line of a decision.

#include "Library/storage/OnDemandPreferences.h"
#include "Library/tunnel/host/ExtensionOnDemand.h"
#include "Library/tunnel/host/OnDemandRuleMatch.h"
#include "standins/FixtureServer.h"
#include "standins/NetworkManagerStandIn.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Builds a rule with just the action set, then lets the caller fill in the conditions a case
// needs. Without a change the std::function is empty and is skipped, since calling it would throw;
// what comes back then is a rule with no conditions of its own.
OnDemandRule rule(OnDemandRuleAction action, std::function<void(OnDemandRule&)> change = {})
{
    OnDemandRule result;
    result.action = action;
    if (change) {
        change(result);
    }
    return result;
}

// The lists and the URL are taken by value and moved into the rule. With the defaults the rule has
// search domains to match but no DNS server and no probe URL, which is how the cases that depend
// on domains alone are written.
EvaluateConnectionRule connectionRule(EvaluateConnectionRuleAction action, QStringList domains, QStringList servers = {}, QString probeURL = {})
{
    EvaluateConnectionRule result;
    result.action = action;
    result.matchDomains = std::move(domains);
    result.dnsServers = std::move(servers);
    result.probeURL = std::move(probeURL);
    return result;
}

} // namespace

// Feeds a table of rule and network pairs to networkConditions, then asks connectionRule which
// entry the search domains select. No bus or server is involved, so a failure here lies in the
// matching itself.
TEST(OnDemandRuleMatch, ConditionsMeetTheNetworkOrNot)
{
    // The domain has capitals and a final dot and there is one server of each address family, so
    // cases can name the same values in another spelling.
    const NetworkFacts office { NetworkInterfaceKind::wifi, QStringLiteral("Office"), { QStringLiteral("Corp.Example.") },
        { QStringLiteral("10.0.0.53"), QStringLiteral("2001:db8::53") } };
    // The SSID is empty here, so a rule that asks for an empty SSID would match this network by
    // plain string comparison; one case below checks that it does not.
    const NetworkFacts wired { NetworkInterfaceKind::ethernet, QString(), {}, {} };
    struct Case {
        const char* name;
        OnDemandRule rule;
        // No value means the network is unknown, which differs from a known network whose fields
        // are empty.
        std::optional<NetworkFacts> network;
        // No value means the conditions were not met. An empty F means they were met with nothing
        // to report, so the two must not be swapped.
        std::optional<OnDemandFacts> expected;
    };
    using F = OnDemandFacts;
    const QList<Case> cases {
        { "no conditions meet any network", rule(OnDemandRuleAction::connect), wired, F { { "network", "any" } } },
        { "no conditions meet an unknown network", rule(OnDemandRuleAction::connect), std::nullopt, F { { "network", "any" } } },
        { "an interface type is not known of an unknown network",
            rule(OnDemandRuleAction::connect, [](auto& r) { r.interfaceTypeMatch = OnDemandRuleInterfaceType::ethernet; }), std::nullopt,
            std::nullopt },
        { "Wi-Fi is not Ethernet", rule(OnDemandRuleAction::connect, [](auto& r) { r.interfaceTypeMatch = OnDemandRuleInterfaceType::ethernet; }),
            office, std::nullopt },
        { "an SSID among several, with the interface",
            rule(OnDemandRuleAction::connect,
                [](auto& r) {
                    r.interfaceTypeMatch = OnDemandRuleInterfaceType::wifi;
                    // One matching entry of the list is enough, and the fact reports that entry,
                    // Office, not the whole list.
                    r.ssidMatch = { QStringLiteral("Home"), QStringLiteral("Office") };
                }),
            office, F { { "interface", "wifi" }, { "ssid", "Office" } } },
        { "SSIDs compare exactly", rule(OnDemandRuleAction::connect, [](auto& r) { r.ssidMatch = { QStringLiteral("office") }; }), office,
            std::nullopt },
        { "an SSID never meets Ethernet", rule(OnDemandRuleAction::connect, [](auto& r) { r.ssidMatch = { QString() }; }), wired, std::nullopt },
        { "domains without case or final dot, servers by value",
            rule(OnDemandRuleAction::connect,
                [](auto& r) {
                    // The rule's corp.example meets the network's Corp.Example. because case and
                    // the final dot do not count; the fact keeps the network's spelling.
                    r.dnsSearchDomainMatch = { QStringLiteral("corp.example") };
                    // 2001:DB8:0::53 and 2001:db8::53 are the same address written two ways, so a
                    // comparison of the text would miss this match.
                    r.dnsServerAddressMatch = { QStringLiteral("2001:DB8:0::53") };
                }),
            office, F { { "dns_domain", "Corp.Example." }, { "dns_server", "2001:db8::53" } } },
        { "every named condition must hold",
            rule(OnDemandRuleAction::connect,
                [](auto& r) {
                    r.ssidMatch = { QStringLiteral("Office") };
                    r.dnsServerAddressMatch = { QStringLiteral("10.0.0.54") };
                }),
            office, std::nullopt },
        { "a probe-only rule leaves the fact to the probe",
            rule(OnDemandRuleAction::connect, [](auto& r) { r.probeURL = QStringLiteral("http://127.0.0.1/"); }), wired, F {} },
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure message, as the expectation below is one line shared
        // by the whole table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnDemandRuleMatch::networkConditions(c.rule, c.network), c.expected);
    }

    const QList<EvaluateConnectionRule> connectionRules { connectionRule(EvaluateConnectionRuleAction::neverConnect, { QStringLiteral("example.net") }),
        connectionRule(EvaluateConnectionRuleAction::connectIfNeeded, { QStringLiteral("EXAMPLE.com") }) };
    // lab.example.org is under neither rule, while corp.example.com lies under EXAMPLE.com. The
    // match therefore holds index 1, counted from zero, and the network's domain instead of the
    // rule's.
    EXPECT_EQ(OnDemandRuleMatch::connectionRule(connectionRules, { QStringLiteral("lab.example.org"), QStringLiteral("corp.example.com") }),
        (OnDemandRuleMatch::ConnectionRuleMatch { 1, QStringLiteral("corp.example.com") }));
    // The final dot is ignored for the comparison but kept in the domain that is reported.
    EXPECT_EQ(OnDemandRuleMatch::connectionRule(connectionRules, { QStringLiteral("example.net.") }),
        (OnDemandRuleMatch::ConnectionRuleMatch { 0, QStringLiteral("example.net.") }));
    // A name that only ends with the same letters is not under the domain.
    EXPECT_EQ(OnDemandRuleMatch::connectionRule(connectionRules, { QStringLiteral("badexample.com") }), std::nullopt);
}

TEST(OnDemandDecision, JournalLinesQuoteWhatCouldBlurThem)
{
    // The SSID holds spaces, quotes and the text result=x, which unquoted would read as a field of
    // its own. Rule index 0 is journalled as rule=1, and the plain value wifi stays without
    // quotes.
    OnDemandDecision decision { OnDemandTrigger::network, false, 0, OnDemandRuleAction::connect, OnDemandVerdict::connect,
        { { QStringLiteral("interface"), QStringLiteral("wifi") }, { QStringLiteral("ssid"), QStringLiteral("Caf\u00E9 \"Luna\" result=x") } } };
    EXPECT_EQ(decision.journalLine(QStringLiteral("started")),
        QStringLiteral("on_demand_decision trigger=network rule=1 action=connect interface=wifi ssid=\"Caf\u00E9 \\\"Luna\\\" result=x\" result=started"));
    // In always-on mode no rule decides, so the index is empty and the line carries mode=alwaysOn
    // in the place of rule=.
    decision = { OnDemandTrigger::settings, true, std::nullopt, OnDemandRuleAction::connect, OnDemandVerdict::connect, {} };
    EXPECT_EQ(decision.journalLine(QStringLiteral("unchanged")), QStringLiteral("on_demand_decision trigger=settings mode=alwaysOn action=connect result=unchanged"));
}

TEST(ExtensionOnDemand, ProbeURLsAndConnectionRulesDecide)
{
    NetworkManagerStandIn networkManager;
    ASSERT_TRUE(networkManager.isRunning()) << networkManager.failure().toStdString();
    // Set before onDemand is built, so the address is in place whenever the variable is read.
    qputenv("KELVRA_NETWORKMANAGER_BUS", networkManager.busAddress().toUtf8());
    // Names under .invalid are reserved never to resolve, which lets the connect-if-needed case
    // count on a failed lookup.
    networkManager.setPrimary(NetworkFacts { NetworkInterfaceKind::ethernet, QString(), { QStringLiteral("corp.example.invalid") }, {} });
    FixtureServer server;
    server.on("GET", QStringLiteral("/ok"), FixtureResponse::text(200, "ok"));
    server.on("GET", QStringLiteral("/down"), FixtureResponse::text(503, "down"));
    FixtureResponse moved = FixtureResponse::text(302, "");
    // The target answers 200, so a probe that followed the redirect would match and give the wrong
    // decision.
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("/ok")));
    server.on("GET", QStringLiteral("/moved"), moved);
    const auto url = [&](const char* path) { return server.baseUrl().toString() + QLatin1String(path); };

    ExtensionOnDemand onDemand;
    QSignalSpy decisions(&onDemand, &ExtensionOnDemand::decided);
    SharedPreferences::onDemandEnabled.set(true);
    struct Case {
        const char* name;
        QList<OnDemandRule> rules;
        QString expectedLine;
    };
    const QList<Case> cases {
        { "a probe that does not answer 200 does not match; one that does, does",
            { rule(OnDemandRuleAction::connect, [&](auto& r) { r.probeURL = url("/down"); }),
                rule(OnDemandRuleAction::disconnect, [&](auto& r) { r.probeURL = url("/ok"); }) },
            QStringLiteral("on_demand_decision trigger=settings rule=2 action=disconnect probe=200 result=-") },
        { "a redirect is not 200", { rule(OnDemandRuleAction::connect, [&](auto& r) { r.probeURL = url("/moved"); }) },
            QStringLiteral("on_demand_decision trigger=settings rule=none interface=ethernet result=-") },
        { "never connect, by the search domain",
            { rule(OnDemandRuleAction::evaluateConnection,
                [](auto& r) { r.connectionRules = { connectionRule(EvaluateConnectionRuleAction::neverConnect, { QStringLiteral("example.invalid") }) }; }) },
            QStringLiteral("on_demand_decision trigger=settings rule=1 action=evaluateConnection network=any connection_rule=1 "
                           "dns_domain=corp.example.invalid connection_action=neverConnect result=-") },
        { "connect if needed: the search domain does not resolve",
            { rule(OnDemandRuleAction::evaluateConnection,
                [](auto& r) {
                    // The first entry names a domain the network lacks, so the second is chosen
                    // and journalled as connection_rule=2. Its lookup fails, and that failure
                    // turns connectIfNeeded into the verdict connect.
                    r.connectionRules = { connectionRule(EvaluateConnectionRuleAction::neverConnect, { QStringLiteral("other.test") }),
                        connectionRule(EvaluateConnectionRuleAction::connectIfNeeded, { QStringLiteral("corp.example.invalid") },
                            { QStringLiteral("127.0.0.1") }) };
                }) },
            QStringLiteral("on_demand_decision trigger=settings rule=1 action=evaluateConnection network=any connection_rule=2 "
                           "dns_domain=corp.example.invalid connection_action=connectIfNeeded lookup=failed result=-") },
        { "no connection rule for the search domains",
            { rule(OnDemandRuleAction::evaluateConnection,
                [](auto& r) { r.connectionRules = { connectionRule(EvaluateConnectionRuleAction::connectIfNeeded, { QStringLiteral("other.test") }) }; }) },
            QStringLiteral("on_demand_decision trigger=settings rule=1 action=evaluateConnection network=any connection_rule=none result=-") },
    };
    // Paired with the cases by position, so a case added or moved above needs the same change
    // here.
    const QList<OnDemandVerdict> verdicts { OnDemandVerdict::disconnect, OnDemandVerdict::none, OnDemandVerdict::none, OnDemandVerdict::connect,
        OnDemandVerdict::none };
    for (qsizetype index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        SharedPreferences::onDemandRules.set(c.rules);
        // Counted before update, so a decision that arrives during the call is still seen as new
        // by the wait.
        const qsizetype before = decisions.size();
        onDemand.update(OnDemandTrigger::settings);
        // An assertion and not an expectation, because without a new signal the next line would
        // read the previous case's decision, or an empty list in the first case.
        ASSERT_TRUE(waitUntil([&] { return decisions.size() > before; }, std::chrono::seconds(20)));
        const auto decision = decisions.constLast().first().value<OnDemandDecision>();
        // The caller supplies the result text; nothing starts or stops a tunnel here, so a dash
        // stands in its place.
        EXPECT_EQ(decision.journalLine(QStringLiteral("-")), c.expectedLine);
        EXPECT_EQ(decision.verdict, verdicts[index]);
    }
    // Only the URLs themselves were asked: the redirect was not followed.
    EXPECT_EQ(server.count(QStringLiteral("/ok")), 1);
    SharedPreferences::resetOnDemandRules();
}
