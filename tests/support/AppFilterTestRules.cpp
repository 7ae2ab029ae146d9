#include "tests/support/AppFilterTestRules.h"

#include <QDateTime>
#include <QUuid>

namespace kelvra::test {

KelvraAppFilterRule programRule(const QString& path, KelvraAppFilterAction action)
{
    KelvraAppFilterRule rule;
    rule.id = QUuid::createUuid();
    rule.kind = KelvraAppFilterRule::Kind::executable;
    rule.displayName = path.section(QLatin1Char('/'), -1);
    rule.executablePath = path;
    rule.resolvedExecutablePaths = { path };
    rule.action = action;
    rule.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    return rule;
}

} // namespace kelvra::test
