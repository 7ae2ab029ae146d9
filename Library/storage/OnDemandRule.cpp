/*
 * Converts on-demand rules, and the connection rules nested in them, to JSON and back for the
 * shared preferences. Writing goes from the list codec through each rule's toJson down to its
 * connection rules, and reading takes the same path in reverse. Reading is strict: a missing key,
 * a wrong type or an unknown enumerator gives no value, and that result passes upward until the
 * whole list reads as none. Both directions must use the same keys, or stored rules no longer read
 * back.
 */
#include "Library/storage/OnDemandRule.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kelvra {

namespace {

// An empty array gives an empty list, while a non-array or a single item that is not a string
// gives none. With ["a", 1] the result is none, not a list holding just "a".
std::optional<QStringList> stringList(const QJsonValue& value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString()) {
            return std::nullopt;
        }
        list.append(item.toString());
    }
    return list;
}

// A value that is not a string converts to an empty string and so to a null id. The null id also
// stands for failed parsing, so a stored all-zero id is refused as well.
std::optional<QUuid> uuid(const QJsonValue& value)
{
    const QUuid id = QUuid::fromString(value.toString());
    return value.isString() && !id.isNull() ? std::optional<QUuid>(id) : std::nullopt;
}

// JSON numbers arrive as doubles, so a fraction is caught by converting to an integer and back:
// 2.0 gives 2, but 1.5 becomes 1, differs from the original and gives none.
std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    return number == double(qint64(number)) ? std::optional<qint64>(qint64(number)) : std::nullopt;
}

} // namespace

QList<EvaluateConnectionRuleAction> EvaluateConnectionRuleActions::allCases()
{
    return { EvaluateConnectionRuleAction::connectIfNeeded, EvaluateConnectionRuleAction::neverConnect };
}

QString EvaluateConnectionRuleActions::name(EvaluateConnectionRuleAction action)
{
    return action == EvaluateConnectionRuleAction::connectIfNeeded ? QStringLiteral("Connect If Needed") : QStringLiteral("Never Connect");
}

QJsonObject EvaluateConnectionRule::toJson() const
{
    // The action is stored as its enumerator's number, so renumbering the enumeration would change
    // the meaning of stored rules.
    return { { QStringLiteral("id"), id.toString(QUuid::WithoutBraces) }, { QStringLiteral("action"), int(action) },
        { QStringLiteral("matchDomains"), QJsonArray::fromStringList(matchDomains) },
        { QStringLiteral("dnsServers"), QJsonArray::fromStringList(dnsServers) }, { QStringLiteral("probeURL"), probeURL } };
}

std::optional<EvaluateConnectionRule> EvaluateConnectionRule::fromJson(const QJsonObject& object)
{
    const auto id = uuid(object.value(QStringLiteral("id")));
    const auto action = integer(object.value(QStringLiteral("action")));
    const auto domains = stringList(object.value(QStringLiteral("matchDomains")));
    const auto servers = stringList(object.value(QStringLiteral("dnsServers")));
    const QJsonValue probe = object.value(QStringLiteral("probeURL"));
    // A missing key yields an undefined value, which fails these type checks. An empty probe URL
    // is still a string and passes.
    if (!id || !action || !domains || !servers || !probe.isString()) {
        return std::nullopt;
    }
    EvaluateConnectionRule rule;
    bool known = false;
    // The number is matched against the known actions instead of being cast, so an unknown one
    // cannot become an action without a name.
    for (EvaluateConnectionRuleAction candidate : EvaluateConnectionRuleActions::allCases()) {
        if (int(candidate) == *action) {
            rule.action = candidate;
            known = true;
        }
    }
    if (!known) {
        return std::nullopt;
    }
    rule.id = *id;
    rule.matchDomains = *domains;
    rule.dnsServers = *servers;
    rule.probeURL = probe.toString();
    return rule;
}

// Connection rules are written whatever the action is, so switching a rule to another action and
// saving it does not lose them.
QJsonObject OnDemandRule::toJson() const
{
    QJsonArray rules;
    for (const EvaluateConnectionRule& rule : connectionRules) {
        rules.append(rule.toJson());
    }
    return { { QStringLiteral("id"), id.toString(QUuid::WithoutBraces) }, { QStringLiteral("action"), int(action) },
        { QStringLiteral("interfaceTypeMatch"), int(interfaceTypeMatch) }, { QStringLiteral("ssidMatch"), QJsonArray::fromStringList(ssidMatch) },
        { QStringLiteral("dnsSearchDomainMatch"), QJsonArray::fromStringList(dnsSearchDomainMatch) },
        { QStringLiteral("dnsServerAddressMatch"), QJsonArray::fromStringList(dnsServerAddressMatch) },
        { QStringLiteral("probeURL"), probeURL }, { QStringLiteral("connectionRules"), rules } };
}

std::optional<OnDemandRule> OnDemandRule::fromJson(const QJsonObject& object)
{
    const auto id = uuid(object.value(QStringLiteral("id")));
    const auto action = integer(object.value(QStringLiteral("action")));
    const auto interface = integer(object.value(QStringLiteral("interfaceTypeMatch")));
    const auto ssids = stringList(object.value(QStringLiteral("ssidMatch")));
    const auto domains = stringList(object.value(QStringLiteral("dnsSearchDomainMatch")));
    const auto servers = stringList(object.value(QStringLiteral("dnsServerAddressMatch")));
    const QJsonValue probe = object.value(QStringLiteral("probeURL"));
    const QJsonValue connection = object.value(QStringLiteral("connectionRules"));
    if (!id || !action || !interface || !ssids || !domains || !servers || !probe.isString() || !connection.isArray()) {
        return std::nullopt;
    }
    // The number checks above accept any whole number; these two lookups narrow it to values that
    // have an enumerator.
    const auto knownAction = OnDemandRuleActions::fromRaw(*action);
    const auto knownInterface = OnDemandRuleInterfaceTypes::fromRaw(*interface);
    if (!knownAction || !knownInterface) {
        return std::nullopt;
    }
    OnDemandRule rule;
    rule.id = *id;
    rule.action = *knownAction;
    rule.interfaceTypeMatch = *knownInterface;
    rule.ssidMatch = *ssids;
    rule.dnsSearchDomainMatch = *domains;
    rule.dnsServerAddressMatch = *servers;
    rule.probeURL = probe.toString();
    for (const QJsonValue& item : connection.toArray()) {
        const auto evaluate = item.isObject() ? EvaluateConnectionRule::fromJson(item.toObject()) : std::nullopt;
        // One unreadable connection rule rejects the whole rule, so a rule is not loaded with part
        // of its conditions gone.
        if (!evaluate) {
            return std::nullopt;
        }
        rule.connectionRules.append(*evaluate);
    }
    return rule;
}

QString PreferenceCodec<QList<OnDemandRule>>::encode(const QList<OnDemandRule>& rules)
{
    QJsonArray list;
    for (const OnDemandRule& rule : rules) {
        list.append(rule.toJson());
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// None and an empty list are different results: absent text, empty text, malformed JSON or a JSON
// object gives none, while "[]" gives a list without rules. One unreadable entry discards the
// others too, since rules are ordered and dropping one could let a later rule apply in its place.
std::optional<QList<OnDemandRule>> PreferenceCodec<QList<OnDemandRule>>::decode(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isArray()) {
        return std::nullopt;
    }
    QList<OnDemandRule> rules;
    for (const QJsonValue& item : document.array()) {
        const auto rule = item.isObject() ? OnDemandRule::fromJson(item.toObject()) : std::nullopt;
        if (!rule) {
            return std::nullopt;
        }
        rules.append(*rule);
    }
    return rules;
}

} // namespace kelvra
