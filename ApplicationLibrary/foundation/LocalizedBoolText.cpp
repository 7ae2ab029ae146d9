/*
 * Picks the word "true" or "false" and has KelvraBundleWords::standard look it up.
 */
#include "ApplicationLibrary/foundation/LocalizedBoolText.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

namespace kelvra {

QString localizedBoolText(bool value)
{
    return KelvraBundleWords::standard(value ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace kelvra
