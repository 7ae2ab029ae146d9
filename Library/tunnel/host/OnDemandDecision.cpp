/*
 * Turns one on-demand decision into a single line of key=value fields for the journal, joined by
 * blanks. Fixed words stand for the trigger and the action, while fact values pass through a
 * quoting step, so a blank inside a network name cannot look like the start of another field. The
 * decision itself is only read, and the caller supplies the outcome as the last field.
 */
#include "Library/tunnel/host/OnDemandDecision.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kelvra {
namespace {

QString triggerName(OnDemandTrigger trigger)
{
    switch (trigger) {
    case OnDemandTrigger::started:
        return QStringLiteral("started");
    case OnDemandTrigger::settings:
        return QStringLiteral("settings");
    case OnDemandTrigger::login:
        return QStringLiteral("login");
    case OnDemandTrigger::network:
        break;
    }
    return QStringLiteral("network");
}

QString actionName(OnDemandRuleAction action)
{
    switch (action) {
    case OnDemandRuleAction::connect:
        return QStringLiteral("connect");
    case OnDemandRuleAction::disconnect:
        return QStringLiteral("disconnect");
    case OnDemandRuleAction::evaluateConnection:
        return QStringLiteral("evaluateConnection");
    case OnDemandRuleAction::ignore:
        break;
    }
    return QStringLiteral("ignore");
}

// Network names are the user's text: anything that could blur the line's fields is quoted.
QString value(const QString& text)
{
    // The pattern needs at least one character, so an empty text is quoted too and shows as a pair
    // of quotes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._:/@-]+$"));
    if (plain.match(text).hasMatch()) {
        return text;
    }
    // The text is wrapped in a one-element array to have JSON escape it, then the outer brackets
    // are cut off: Cafe 5 becomes ["Cafe 5"] and then "Cafe 5".
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString OnDemandDecision::journalLine(const QString& result) const
{
    QStringList fields { QStringLiteral("on_demand_decision"), QStringLiteral("trigger=") + triggerName(trigger) };
    if (alwaysOn) {
        fields << QStringLiteral("mode=alwaysOn");
    } else {
        fields << QStringLiteral("rule=") + (ruleIndex ? QString::number(*ruleIndex + 1) : QStringLiteral("none"));
    }
    if (action) {
        fields << QStringLiteral("action=") + actionName(*action);
    }
    for (const auto& [key, fact] : facts) {
        fields << key + QLatin1Char('=') + value(fact);
    }
    // Added unquoted and last, so a blank in the result cannot run into a later field.
    fields << QStringLiteral("result=") + result;
    return fields.join(QLatin1Char(' '));
}

} // namespace kelvra
