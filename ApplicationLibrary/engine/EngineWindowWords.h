#pragma once
// The English texts of the engine window, its sidebar, its model and its global checks:
// also the keys of their word table (Localization/<language>.lproj/engine-window.json). They
// follow the system's language. A text with "%1" or "%2" is a template: names and addresses
// enter it only as its arguments.

#include <QString>
#include <QStringList>

namespace kelvra {

class EngineWindowWords {
public:
    EngineWindowWords() = delete;

    static inline const QString overview = QStringLiteral("Overview");
    static inline const QString localDevice = QStringLiteral("Local Device");
    static inline const QString disconnect = QStringLiteral("Disconnect");
    static inline const QString dashboardItems = QStringLiteral("Dashboard Items");

    static inline const QString wrongLocationTitle = QStringLiteral("Wrong application location");
    static inline const QString wrongLocationMessage = QStringLiteral("This app needs to be placed in its install folder to work.");
    static inline const QString showInFileManager = QStringLiteral("Show in File Manager");
    static inline const QString quit = QStringLiteral("Quit");
    static inline const QString unknownURL = QStringLiteral("Handled unknown URL %1");
    static inline const QString parseLinkAction = QStringLiteral("parse remote profile import link");
    static inline const QString importFromURLAction = QStringLiteral("import profile from URL");
    static inline const QString importAction = QStringLiteral("import profile");

    static inline const QString importProfileTitle = QStringLiteral("Import Profile");
    static inline const QString importProfileMessage = QStringLiteral("Are you sure to import profile %1?");
    static inline const QString importButton = QStringLiteral("Import");
    static inline const QString cancel = QStringLiteral("Cancel");
    static inline const QString importRemoteTitle = QStringLiteral("Import Remote Profile");
    static inline const QString importRemoteMessage
        = QStringLiteral("Are you sure to import remote profile %1? You will connect to %2 to download the configuration.");
    static inline const QString helperTitle = QStringLiteral("Helper Service Required");
    static inline const QString helperMessage = QStringLiteral("The Kelvra service requires Helper Service to provide process "
                                                               "lookup functionality, which supports `process_name` and "
                                                               "`process_path` routing rules.");
    static inline const QString appSettings = QStringLiteral("App Settings");
    static inline const QString wifiTitle = QStringLiteral("WiFi State Access");
    static inline const QString wifiMessage = QStringLiteral("In the standalone version of Kelvra for Linux, reading WiFi "
                                                             "state requires this app to be running. After you quit the app, "
                                                             "the Kelvra service cannot continue to provide `wifi_ssid` and "
                                                             "`wifi_bssid` routing rules.");
    static inline const QString deprecatedTitle = QStringLiteral("Deprecated Warning");
    static inline const QString documentation = QStringLiteral("Documentation");
    static inline const QString ok = QStringLiteral("Ok");

    // In the system's language; the English text where a table lacks it.
    static QString standard(const QString& english);
    // Every text of the table (the page titles and the "Failed to …" and "Error" alert
    // titles included), for the check that each language has them all.
    static QStringList texts();
};

} // namespace kelvra
