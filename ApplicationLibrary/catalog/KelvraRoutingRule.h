#pragma once
// One custom destination rule: a host name, a domain suffix or an address range, sent through
// the tunnel, direct, or refused.

#include "ApplicationLibrary/catalog/KelvraRoutingAction.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace kelvra {

struct KelvraRoutingRule {
    enum class Kind { domain, domainSuffix, ipCIDR };

    QUuid id;
    Kind kind = Kind::domain;
    // Normalised (see validated()).
    QString value;
    KelvraRoutingAction action = KelvraRoutingAction::vpn;

    // A new rule with a fresh id and the normalised value: trimmed, lower-cased, and for
    // ranges the prefix length in plain decimal (10.0.0.0/08 becomes 10.0.0.0/8), so that
    // every stored range is one the engine reads. Throws KelvraRoutingError invalidRule.
    static KelvraRoutingRule validated(Kind kind, const QString& value, KelvraRoutingAction action);
    // The normalised value alone, for a rule that is only checked (no id is made).
    static QString normalizedValue(Kind kind, const QString& value);

    // The rule's entry in the route rules, and in the DNS rules (none for ranges).
    nlohmann::json routeRule() const;
    std::optional<nlohmann::json> dnsRule() const;

    nlohmann::json toJson() const;
    // Absent unless all four members are present and valid (the id a UUID).
    static std::optional<KelvraRoutingRule> fromJson(const nlohmann::json& json);

    bool operator==(const KelvraRoutingRule&) const = default;
};

inline constexpr std::array allRoutingRuleKinds { KelvraRoutingRule::Kind::domain, KelvraRoutingRule::Kind::domainSuffix,
    KelvraRoutingRule::Kind::ipCIDR };

QString rawValue(KelvraRoutingRule::Kind kind);
std::optional<KelvraRoutingRule::Kind> routingRuleKindFromRawValue(const QString& text);

} // namespace kelvra
