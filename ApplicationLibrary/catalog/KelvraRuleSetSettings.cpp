/*
 * Takes the download base from the first source with text in it, checks it and ends it with a
 * slash.
 */
#include "ApplicationLibrary/catalog/KelvraRuleSetSettings.h"

#include "ApplicationLibrary/account/KelvraServiceSettings.h"
#include "ApplicationLibrary/catalog/KelvraRoutingSetupError.h"
#include "Library/storage/UserDefaults.h"

namespace kelvra::KelvraRuleSetSettings {
namespace {

bool isAcceptable(const QUrl& url)
{
    // A query or fragment is refused because a path appended to the base would land inside it.
    if (!url.isValid() || url.host().isEmpty() || !url.query().isEmpty() || !url.fragment().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && KelvraServiceSettings::isLoopbackHost(url.host()));
}

} // namespace

QString ruleSetBase()
{
    QString text = qEnvironmentVariable("KELVRA_RULESET_BASE").trimmed();
    if (text.isEmpty()) {
        text = UserDefaults::standard().string(ruleSetBaseKey).value_or(QString()).trimmed();
    }
    if (text.isEmpty()) {
        text = defaultRuleSetBase;
    }
    // A refused address throws here and does not fall through to the next source, unlike a blank
    // one.
    if (!isAcceptable(QUrl(text, QUrl::StrictMode))) {
        throw KelvraRoutingSetupError::insecureRuleSetBase(text);
    }
    return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

} // namespace kelvra::KelvraRuleSetSettings
