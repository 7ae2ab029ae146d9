/*
 * Gives tests a ready-made program rule and turns a thrown filter error into a value they can
 * compare.
 */
#include "tests/support/AppFilterTestRules.h"

#include <QDateTime>
#include <QUuid>

namespace kelvra::test {

KelvraAppFilterRule programRule(const QString& path, KelvraAppFilterAction action)
{
    KelvraAppFilterRule rule;
    rule.id = QUuid::createUuid();
    rule.kind = KelvraAppFilterRule::Kind::executable;
    // The part after the last slash: "/usr/bin/curl" gives "curl".
    rule.displayName = path.section(QLatin1Char('/'), -1);
    rule.executablePath = path;
    rule.resolvedExecutablePaths = { path };
    rule.action = action;
    rule.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    return rule;
}

std::optional<KelvraAppFilterError::Case> appFilterFailure(const std::function<void()>& action)
{
    // Only this error type is caught; others pass through to the test.
    try {
        action();
    } catch (const KelvraAppFilterError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

} // namespace kelvra::test
