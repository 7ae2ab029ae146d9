#pragma once
// Where the geo rule sets are downloaded from: the environment variable KELVRA_RULESET_BASE,
// else the user default "kelvra_ruleset_base", else the public raw-content host of the
// rule-set repositories with their owner as the first path segment. Only HTTPS is
// accepted, except plain HTTP to this computer (a loopback host), so a rule set cannot be
// swapped on the way.

#include <QString>
#include <QUrl>

namespace kelvra::KelvraRuleSetSettings {

inline const QString ruleSetBaseKey = QStringLiteral("kelvra_ruleset_base");
inline const QString defaultRuleSetBase = QStringLiteral("https://raw.githubusercontent.com/rozi-rud/");

// The checked base address, always ending in "/". Throws DomainError("KelvraRouting", 2, …)
// when it is not a valid HTTPS address (or HTTP to a loopback host).
QString ruleSetBase();

} // namespace kelvra::KelvraRuleSetSettings
