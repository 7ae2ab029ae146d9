#pragma once
// The on-demand connection's shared preferences: the mode is the pair alwaysOn and
// onDemandEnabled (SharedPreferences.h), never both written true and read with alwaysOn
// winning, and the ordered rules. A stored list that does not read as rules reads as none;
// reading never rewrites it.

#include "Library/storage/OnDemandRule.h"
#include "Library/storage/SharedPreferences.h"

namespace kelvra::SharedPreferences {

extern const Preference<QList<OnDemandRule>> onDemandRules;

// The mode and the rules back to their defaults: off, off, no rules.
void resetOnDemandRules();
QCoro::Task<void> resetOnDemandRulesAsync();

} // namespace kelvra::SharedPreferences
