#pragma once
// How an on-demand rule meets a network, as far as Linux shows it (NetworkFacts.h).
//
// A rule meets the network when every condition it names holds: its interface type (any,
// Ethernet or Wi-Fi), one of its SSIDs being the Wi-Fi network's name (exactly), one of its
// DNS search domains being one of the connection's, and one of its DNS server addresses
// being one of the connection's servers. Domains compare without regard to case or a final
// dot, addresses by value. Nothing known of the network meets only a rule that names no
// condition. The probe URL is the caller's, since it needs a request.
//
// Linux shows the connection's DNS search domains, not the host each connection goes to, so
// an evaluate-connection rule's connection rules are matched against those: a connection
// rule applies when a search domain is one of its domains or a name under one.

#include "Library/network/NetworkFacts.h"
#include "Library/storage/OnDemandRule.h"
#include "Library/tunnel/host/OnDemandDecision.h"

#include <optional>

namespace kelvra::OnDemandRuleMatch {

// The facts that met the rule's conditions, in the order the rule names them ("network=any"
// for a rule without conditions); none when a condition does not hold.
std::optional<OnDemandFacts> networkConditions(const OnDemandRule& rule, const std::optional<NetworkFacts>& network);

struct ConnectionRuleMatch {
    qsizetype index = 0;
    QString searchDomain;

    bool operator==(const ConnectionRuleMatch&) const = default;
};

// The first connection rule that one of the search domains falls under.
std::optional<ConnectionRuleMatch> connectionRule(const QList<EvaluateConnectionRule>& rules, const QStringList& searchDomains);

} // namespace kelvra::OnDemandRuleMatch
