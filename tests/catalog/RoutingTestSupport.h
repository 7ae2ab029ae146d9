#pragma once
// Rule-set files on disk and recorded pairs pointing at them, for the routing tests.

#include "ApplicationLibrary/catalog/KelvraChinaRuleSets.h"
#include "ApplicationLibrary/catalog/KelvraRoutingError.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra::test {

// Bytes of a well-formed rule set ("SRS", version 1, some rule data).
QByteArray ruleSetBytes(const QByteArray& data);

// Writes the file under KELVRA_HOME and returns its absolute path.
QString writeRuleSetFile(const QString& name, const QByteArray& bytes);

// A record of two intact files named after `country` ("cn", "ru", …).
KelvraChinaRuleSets recordedRuleSets(const QString& country);

// The routing error case `action` throws, or nothing when it succeeds.
std::optional<KelvraRoutingError::Case> routingFailure(const std::function<void()>& action);

} // namespace kelvra::test
