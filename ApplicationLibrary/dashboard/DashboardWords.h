#pragma once
// The English texts of the engine dashboard, which are also the keys of its word tables
// (Localization/<language>.lproj/dashboard.json). They follow the system's language, as
// the engine's pages do. Profile names, mode names and figures are never looked up.

#include <QString>
#include <QStringList>

namespace kelvra {

class DashboardWords {
public:
    DashboardWords() = delete;

    // Card titles.
    static inline const QString status = QStringLiteral("Status");
    static inline const QString connections = QStringLiteral("Connections");
    static inline const QString upload = QStringLiteral("Upload");
    static inline const QString download = QStringLiteral("Download");
    static inline const QString systemHTTPProxy = QStringLiteral("System HTTP Proxy");
    static inline const QString routingMode = QStringLiteral("Routing Mode");
    static inline const QString profile = QStringLiteral("Profile");
    static inline const QString mode = QStringLiteral("Mode");
    // Card lines.
    static inline const QString memory = QStringLiteral("Memory");
    static inline const QString goroutines = QStringLiteral("Goroutines");
    static inline const QString inbound = QStringLiteral("Inbound");
    static inline const QString outbound = QStringLiteral("Outbound");
    // Controls.
    static inline const QString start = QStringLiteral("Start");
    static inline const QString stop = QStringLiteral("Stop");
    static inline const QString dashboardItems = QStringLiteral("Dashboard Items");
    static inline const QString reset = QStringLiteral("Reset");
    static inline const QString done = QStringLiteral("Done");
    static inline const QString importProfile = QStringLiteral("Import Profile");
    static inline const QString installNetworkExtension = QStringLiteral("Install VPN Configuration");
    static inline const QString installSystemExtension = QStringLiteral("Install Tunnel Host");
    static inline const QString needReboot = QStringLiteral("Need Reboot");
    // The profile card, its picker and the sharing of a profile.
    static inline const QString emptyProfiles = QStringLiteral("Empty profiles");
    static inline const QString local = QStringLiteral("Local");
    // A profile kept as a file in the profiles folder (the type the store calls iCloud).
    static inline const QString folder = QStringLiteral("Folder");
    static inline const QString remote = QStringLiteral("Remote");
    static inline const QString profiles = QStringLiteral("Profiles");
    static inline const QString edit = QStringLiteral("Edit");
    static inline const QString update = QStringLiteral("Update");
    static inline const QString share = QStringLiteral("Share");
    static inline const QString deleteProfileTitle = QStringLiteral("Delete Profile");
    static inline const QString deleteProfileMessage = QStringLiteral("This profile will be deleted from this device.");
    static inline const QString deleteButton = QStringLiteral("Delete");
    static inline const QString saveFile = QStringLiteral("Save File");
    static inline const QString shareFile = QStringLiteral("Share File");
    static inline const QString saveContentJSON = QStringLiteral("Save Content JSON");
    static inline const QString shareContentJSONFile = QStringLiteral("Share Content JSON File");
    static inline const QString shareURLAsQRCode = QStringLiteral("Share URL as QR Code");
    static inline const QString shareAsQRSCode = QStringLiteral("Share as QRS Code");
    // File filters of the save dialog; the pattern is added to the looked-up word.
    static inline const QString profileFile = QStringLiteral("Profile file");
    static inline const QString jsonFile = QStringLiteral("JSON file");
    // The start failure without the permission to read files.
    static inline const QString fullDiskAccessTitle = QStringLiteral("File access permission is required");
    static inline const QString fullDiskAccessMessage
        = QStringLiteral("Please grant the permission for **kelvra-system**, then we can continue.");
    static inline const QString authorize = QStringLiteral("Authorize");
    static inline const QString cancel = QStringLiteral("Cancel");
    static inline const QString noPrivacySettings
        = QStringLiteral("This desktop has no privacy settings to open. Allow the tunnel host to read your files, then start again.");
    // A remote engine that cannot be reached: why, and the ways on.
    static inline const QString secretRefused = QStringLiteral("The engine did not accept the secret.");
    static inline const QString certificateNotVerified = QStringLiteral("The engine's certificate could not be verified.");
    static inline const QString engineDoesNotAnswer = QStringLiteral("The engine does not answer.");
    static inline const QString editServer = QStringLiteral("Edit Server");
    static inline const QString tryAgain = QStringLiteral("Try Again");
    // Action phrases of failure alerts ("Failed to <action>").
    static inline const QString loadProfileList = QStringLiteral("load profile list");
    static inline const QString startService = QStringLiteral("start service");
    static inline const QString stopService = QStringLiteral("stop service");
    static inline const QString reloadService = QStringLiteral("reload service");
    static inline const QString updateSystemProxySettings = QStringLiteral("update system proxy settings");
    static inline const QString setClashMode = QStringLiteral("set clash mode");
    static inline const QString installNetworkExtensionAction = QStringLiteral("install VPN configuration");
    static inline const QString installSystemExtensionAction = QStringLiteral("install tunnel host");
    static inline const QString updateRemoteProfile = QStringLiteral("update remote profile");
    static inline const QString shareProfile = QStringLiteral("share profile");
    static inline const QString exportProfile = QStringLiteral("export profile");
    static inline const QString prepareQRSShare = QStringLiteral("prepare QRS share");
    static inline const QString updateProfileOrder = QStringLiteral("update profile order");
    static inline const QString deleteProfile = QStringLiteral("delete profile");

    // The title of an alert for a failed action ("Failed to start service"), a key of the tables.
    static QString failureTitle(const QString& action);

    // In the system's language; the English text where a table lacks it.
    static QString standard(const QString& english);
    // Every text, for the check that each language has them all.
    static QStringList texts();
};

} // namespace kelvra
