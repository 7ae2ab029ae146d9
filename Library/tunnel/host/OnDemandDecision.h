#pragma once
// One decision of kelvra-system's on-demand evaluation (ExtensionOnDemand.h): what set it
// off, the rule that matched (or always on), what the tunnel should do, and the facts that
// matched, which the journal line records with what the host then did.

#include "Library/storage/OnDemandRuleAction.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace kelvra {

enum class OnDemandTrigger { started, settings, network, login };
enum class OnDemandVerdict { connect, disconnect, none };

// Facts as key and value, in the order the rule's conditions name them.
using OnDemandFacts = QList<QPair<QString, QString>>;

struct OnDemandDecision {
    OnDemandTrigger trigger = OnDemandTrigger::network;
    // Always on decides without rules.
    bool alwaysOn = false;
    // The first matching rule, counted from 0; none when none matched (or always on).
    std::optional<qsizetype> ruleIndex;
    std::optional<OnDemandRuleAction> action;
    OnDemandVerdict verdict = OnDemandVerdict::none;
    OnDemandFacts facts;

    // "on_demand_decision trigger=network rule=1 action=connect interface=wifi ssid=Office
    // result=<result>": rules counted from 1 as the page lists them, values with blanks,
    // quotes or other characters outside [A-Za-z0-9._:/@-] in JSON quotes.
    QString journalLine(const QString& result) const;

    bool operator==(const OnDemandDecision&) const = default;
};

} // namespace kelvra
