#pragma once
// One destination rule of an on-demand rule that evaluates each connection: the domains it
// applies to, whether to connect when needed or never, and for the first the DNS servers to
// try and a probe URL that must answer 200. Plain value; JSON form for the shared preferences.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kelvra {

enum class EvaluateConnectionRuleAction : int { connectIfNeeded = 0, neverConnect = 1 };

namespace EvaluateConnectionRuleActions {
QList<EvaluateConnectionRuleAction> allCases();
QString name(EvaluateConnectionRuleAction action);
} // namespace EvaluateConnectionRuleActions

struct EvaluateConnectionRule {
    QUuid id = QUuid::createUuid();
    EvaluateConnectionRuleAction action = EvaluateConnectionRuleAction::connectIfNeeded;
    QStringList matchDomains;
    QStringList dnsServers;
    QString probeURL;

    bool operator==(const EvaluateConnectionRule&) const = default;

    QJsonObject toJson() const;
    // None when the object is not a rule (missing or mistyped fields, unknown action).
    static std::optional<EvaluateConnectionRule> fromJson(const QJsonObject& object);
};

} // namespace kelvra
