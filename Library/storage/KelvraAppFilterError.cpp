/*
 * Gives each failure case a fixed sentence, to which the constructor appends any detail the
 * thrower supplies.
 */
#include "Library/storage/KelvraAppFilterError.h"

namespace kelvra {
namespace {

QString caseText(KelvraAppFilterError::Case errorCase)
{
    using Case = KelvraAppFilterError::Case;
    // Without a default branch the compiler can warn when a new case has no text; the empty string
    // after the switch covers values outside the enumeration.
    switch (errorCase) {
    case Case::invalidRule:
        return QStringLiteral("This app rule is incomplete or invalid.");
    case Case::duplicateRule:
        return QStringLiteral("Two app rules name the same app or program.");
    case Case::protectedComponent:
        return QStringLiteral("Kelvra itself cannot have app rules.");
    case Case::unreadablePolicy:
        return QStringLiteral("Saved app rules cannot be read. Recover the saved rules before saving changes.");
    case Case::invalidPolicyDocument:
        return QStringLiteral("The saved app rules are damaged.");
    case Case::unsupportedSchema:
        return QStringLiteral("The saved app rules were written by a newer version of Kelvra.");
    case Case::invalidConfiguration:
        return QStringLiteral("App rules cannot be added to this VPN configuration.");
    }
    return {};
}

} // namespace

// The detail follows the sentence's full stop after one space, which suits text in parentheses:
// "The saved app rules are damaged. (rules are missing)". The base is built before m_case, so the
// text is chosen from the parameter.
KelvraAppFilterError::KelvraAppFilterError(Case errorCase, const QString& detail)
    : Error(detail.isEmpty() ? caseText(errorCase) : caseText(errorCase) + QLatin1Char(' ') + detail), m_case(errorCase)
{
}

} // namespace kelvra
