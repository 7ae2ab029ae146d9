#include "ApplicationLibrary/catalog/KelvraRoutingError.h"

#include <QCoreApplication>

namespace kelvra {
namespace {

// The same texts serve every direct country, so the second one names China for all of them.
const char* englishText(KelvraRoutingError::Case errorCase)
{
    switch (errorCase) {
    case KelvraRoutingError::Case::invalidRule: return QT_TRANSLATE_NOOP("KelvraRoutingError", "Enter a valid domain or IP/CIDR");
    case KelvraRoutingError::Case::missingChinaRules:
        return QT_TRANSLATE_NOOP("KelvraRoutingError", "Download China rules before selecting this mode");
    case KelvraRoutingError::Case::invalidRuleSet: return QT_TRANSLATE_NOOP("KelvraRoutingError", "Rule set validation failed");
    }
    return "";
}

} // namespace

KelvraRoutingError::KelvraRoutingError(Case errorCase)
    : Error(QString::fromLatin1(englishText(errorCase))), m_case(errorCase)
{
}

QString KelvraRoutingError::description() const
{
    return QCoreApplication::translate("KelvraRoutingError", englishText(m_case));
}

} // namespace kelvra
