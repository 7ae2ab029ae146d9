/*
 * Looks up the configured addresses behind the settings links and screens them before use. Each
 * getter hands its pair of names to one shared lookup, which reads the environment and the user
 * defaults anew on every call. The getters return the text unchecked; toURL decides whether it can
 * be opened.
 */
#include "ApplicationLibrary/settings/SettingsAddresses.h"

#include "Library/storage/UserDefaults.h"

namespace kelvra::SettingsAddresses {
namespace {

QString setting(const char* variable, const char* key)
{
    // Trimming comes before the emptiness test, so a variable holding only spaces counts as unset
    // and the user default is used.
    const QString text = qEnvironmentVariable(variable).trimmed();
    return text.isEmpty() ? UserDefaults::standard().string(QString::fromLatin1(key)).value_or(QString()).trimmed() : text;
}

} // namespace

QString documentation() { return setting("KELVRA_ENGINE_DOCS_URL", "settings/documentationURL"); }
QString changelog() { return setting("KELVRA_ENGINE_CHANGELOG_URL", "settings/changelogURL"); }
QString configuration() { return setting("KELVRA_ENGINE_CONFIG_DOCS_URL", "settings/configurationURL"); }
QString source() { return setting("KELVRA_ENGINE_SOURCE_URL", "settings/sourceURL"); }
QString releases() { return setting("KELVRA_ENGINE_RELEASES_URL", "settings/releasesURL"); }
QString sponsor() { return setting("KELVRA_SPONSOR_URL", "settings/sponsorURL"); }
QString sponsorOther() { return setting("KELVRA_SPONSOR_OTHER_URL", "settings/sponsorOtherURL"); }
QString tunnelDocumentationHost() { return setting("KELVRA_TUNNEL_DOCS_HOST", "settings/tunnelDocsHost"); }

QUrl toURL(const QString& text)
{
    if (text.isEmpty()) {
        return {};
    }
    // StrictMode refuses malformed text instead of repairing it. A text without a scheme, such as
    // docs/page, has no host and fails the test below.
    const QUrl url(text, QUrl::StrictMode);
    // Only web pages are opened: an address from a translation or a setting must not be able
    // to start a program through another scheme.
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        return {};
    }
    return url;
}

} // namespace kelvra::SettingsAddresses
