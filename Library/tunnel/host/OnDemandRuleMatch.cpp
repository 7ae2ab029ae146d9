/*
 * Compares on-demand rules with the facts of a network and reports what matched. The network
 * conditions are tested in a fixed order, interface type first and then three list conditions
 * driven by one table, and the first that fails ends the test. Connection rules are matched
 * separately, by domain suffix. No state is kept, and an empty optional means no match.
 */
#include "Library/tunnel/host/OnDemandRuleMatch.h"

#include <QHostAddress>

namespace kelvra::OnDemandRuleMatch {
namespace {

// Office.Example. becomes office.example; a text of only dots or blanks becomes empty, which the
// callers take as no domain.
QString domainKey(const QString& domain)
{
    QString key = domain.trimmed().toLower();
    while (key.endsWith(QLatin1Char('.'))) {
        key.chop(1);
    }
    return key;
}

// Parsed addresses compare by value, so two spellings of one IPv6 address are equal. When either
// side does not parse, the trimmed texts must be identical.
bool sameServer(const QString& left, const QString& right)
{
    const QHostAddress a(left.trimmed());
    const QHostAddress b(right.trimmed());
    return a.isNull() || b.isNull() ? left.trimmed() == right.trimmed() : a.isEqual(b);
}

// The first of `present` that one of `wanted` names.
std::optional<QString> firstMatch(const QStringList& present, const QStringList& wanted, bool (*same)(const QString&, const QString&))
{
    for (const QString& item : present) {
        if (std::any_of(wanted.begin(), wanted.end(), [&](const QString& entry) { return same(item, entry); })) {
            return item;
        }
    }
    return std::nullopt;
}

// Without the empty check, two blank entries would count as the same domain.
bool sameDomain(const QString& left, const QString& right) { return !domainKey(left).isEmpty() && domainKey(left) == domainKey(right); }

bool sameText(const QString& left, const QString& right) { return left == right; }

// The dot put before the parent keeps the match on whole labels: vpn.corp.test is under corp.test,
// but mycorp.test is not.
bool under(const QString& name, const QString& domain)
{
    const QString child = domainKey(name);
    const QString parent = domainKey(domain);
    return !parent.isEmpty() && (child == parent || child.endsWith(QLatin1Char('.') + parent));
}

} // namespace

std::optional<OnDemandFacts> networkConditions(const OnDemandRule& rule, const std::optional<NetworkFacts>& network)
{
    OnDemandFacts facts;
    if (rule.interfaceTypeMatch != OnDemandRuleInterfaceType::any) {
        const NetworkInterfaceKind wanted =
            rule.interfaceTypeMatch == OnDemandRuleInterfaceType::wifi ? NetworkInterfaceKind::wifi : NetworkInterfaceKind::ethernet;
        if (!network || network->kind != wanted) {
            return std::nullopt;
        }
        facts.append({ QStringLiteral("interface"), NetworkFacts::kindName(wanted) });
    }
    // Row order sets the order of the facts. The wanted lists are references into the rule, so the
    // table must not outlive it. Off Wi-Fi the SSID row has nothing present, so a rule that names
    // SSIDs fails there.
    const struct {
        const QStringList& wanted;
        QStringList present;
        const char* key;
        bool (*same)(const QString&, const QString&);
    } conditions[] = {
        { rule.ssidMatch, network && network->kind == NetworkInterfaceKind::wifi ? QStringList { network->ssid } : QStringList(), "ssid", sameText },
        { rule.dnsSearchDomainMatch, network ? network->searchDomains : QStringList(), "dns_domain", sameDomain },
        { rule.dnsServerAddressMatch, network ? network->dnsServers : QStringList(), "dns_server", sameServer },
    };
    for (const auto& condition : conditions) {
        if (condition.wanted.isEmpty()) {
            continue;
        }
        const std::optional<QString> found = firstMatch(condition.present, condition.wanted, condition.same);
        if (!found) {
            return std::nullopt;
        }
        facts.append({ QString::fromLatin1(condition.key), *found });
    }
    // A rule with only a probe URL returns an empty list, which is still a match; callers must
    // test the optional, not the list.
    if (facts.isEmpty() && rule.probeURL.isEmpty()) {
        facts.append({ QStringLiteral("network"), QStringLiteral("any") });
    }
    return facts;
}

std::optional<ConnectionRuleMatch> connectionRule(const QList<EvaluateConnectionRule>& rules, const QStringList& searchDomains)
{
    // Rule order outranks search domain order: with domains a.test and b.test, rule 0 naming
    // b.test wins over rule 1 naming a.test.
    for (qsizetype index = 0; index < rules.size(); ++index) {
        for (const QString& searchDomain : searchDomains) {
            const QStringList& domains = rules[index].matchDomains;
            if (std::any_of(domains.begin(), domains.end(), [&](const QString& domain) { return under(searchDomain, domain); })) {
                return ConnectionRuleMatch { index, searchDomain };
            }
        }
    }
    return std::nullopt;
}

} // namespace kelvra::OnDemandRuleMatch
