#pragma once
// One rule of the VPN's on-demand connection: the action taken when all its conditions
// (interface type, Wi-Fi names, DNS search domains, DNS servers, probe URL) match, and for
// the evaluate-connection action its destination rules. Plain value; stored as a JSON list
// in the shared preferences (SharedPreferences::onDemandRules), where a list that does not
// read back as rules reads as none.

#include "Library/storage/EvaluateConnectionRule.h"
#include "Library/storage/OnDemandRuleAction.h"
#include "Library/storage/OnDemandRuleInterfaceType.h"
#include "Library/storage/SharedPreferenceValue.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kelvra {

struct OnDemandRule {
    QUuid id = QUuid::createUuid();
    OnDemandRuleAction action = OnDemandRuleAction::connect;
    OnDemandRuleInterfaceType interfaceTypeMatch = OnDemandRuleInterfaceType::any;
    QStringList ssidMatch;
    QStringList dnsSearchDomainMatch;
    QStringList dnsServerAddressMatch;
    QString probeURL;
    QList<EvaluateConnectionRule> connectionRules;

    bool operator==(const OnDemandRule&) const = default;

    QJsonObject toJson() const;
    static std::optional<OnDemandRule> fromJson(const QJsonObject& object);
};

template <>
struct PreferenceCodec<QList<OnDemandRule>> {
    static QString encode(const QList<OnDemandRule>& rules);
    // None unless the text is a JSON list of rules, every one readable.
    static std::optional<QList<OnDemandRule>> decode(const std::optional<QString>& text);
};

} // namespace kelvra
