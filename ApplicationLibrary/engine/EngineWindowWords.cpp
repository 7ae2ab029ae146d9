/*
 * Looks words up by their English text and lists the keys that each language's table is checked
 * against.
 */
#include "ApplicationLibrary/engine/EngineWindowWords.h"

#include "ApplicationLibrary/engine/NavigationPage.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"

namespace kelvra {

QString EngineWindowWords::standard(const QString& english) { return KelvraBundleWords::standard(english); }

QStringList EngineWindowWords::texts()
{
    QStringList all;
    for (NavigationPage page : NavigationPages::allCases()) {
        all.append(NavigationPages::englishTitle(page));
    }
    // Kept by hand: a text added to the class but not here escapes that check. Alert titles are
    // listed whole, so parseLinkAction enters as "Failed to parse remote profile import link".
    all += { overview, localDevice, disconnect, dashboardItems, wrongLocationTitle, wrongLocationMessage, showInFileManager,
        quit, unknownURL, QStringLiteral("Error"), QStringLiteral("Failed to ") + parseLinkAction,
        QStringLiteral("Failed to ") + importFromURLAction, QStringLiteral("Failed to ") + importAction, importProfileTitle,
        importProfileMessage, importButton, cancel, importRemoteTitle, importRemoteMessage, helperTitle, helperMessage,
        appSettings, wifiTitle, wifiMessage, deprecatedTitle, documentation, ok };
    return all;
}

} // namespace kelvra
