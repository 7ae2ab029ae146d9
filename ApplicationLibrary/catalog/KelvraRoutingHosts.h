#pragma once
// The host names the routing rewrite singles out: the service API's host, which goes direct
// and is resolved locally outside full-VPN mode, and the operating system vendor's domain
// suffixes, which go through the tunnel in country-direct mode. A list that is empty leaves
// its rules out of the configuration (a rule with an empty match list would match
// everything).

#include <QStringList>

namespace kelvra {

struct KelvraRoutingHosts {
    QStringList serviceApiHosts;
    QStringList vendorDomainSuffixes;

    // From the settings: the host of the service API's configured base address
    // (KelvraServiceSettings) and the user default vendorDomainSuffixesKey (a list of texts;
    // empty unless set, since this platform's vendor has no domains of its own to exempt).
    // Read again only after a user default changed in this process or the environment's
    // KELVRA_API_BASE or KELVRA_HOME changed; else the hosts read last. Any thread.
    static KelvraRoutingHosts current();

    static inline const QString vendorDomainSuffixesKey = QStringLiteral("kelvra_routing_vendor_domain_suffixes");

    bool operator==(const KelvraRoutingHosts&) const = default;
};

} // namespace kelvra
