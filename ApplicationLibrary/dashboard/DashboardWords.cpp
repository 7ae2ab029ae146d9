/*
 * Looks up dashboard texts by their English wording and lists the keys that the word tables need.
 * An alert title is first composed in English from an action phrase and only then looked up as a
 * whole.
 */
#include "ApplicationLibrary/dashboard/DashboardWords.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

namespace kelvra {

QString DashboardWords::standard(const QString& english) { return KelvraBundleWords::standard(english); }

// "start service" gives "Failed to start service", still in English; the caller passes the result
// to standard() for translation.
QString DashboardWords::failureTitle(const QString& action) { return QStringLiteral("Failed to ") + action; }

QStringList DashboardWords::texts()
{
    QStringList words { status, connections, upload, download, systemHTTPProxy, routingMode, profile, mode, memory, goroutines,
        inbound, outbound, start, stop, dashboardItems, reset, done, importProfile, installNetworkExtension,
        installSystemExtension, needReboot, fullDiskAccessTitle, fullDiskAccessMessage, authorize, cancel, noPrivacySettings,
        emptyProfiles, local, folder, remote, profiles, edit, update, share, deleteProfileTitle, deleteProfileMessage, deleteButton,
        saveFile, shareFile, saveContentJSON, shareContentJSONFile, shareURLAsQRCode, shareAsQRSCode, profileFile, jsonFile,
        secretRefused, certificateNotVerified, engineDoesNotAnswer, editServer, tryAgain };
    // Action phrases enter the list only as full titles, because the title is the key. A new
    // action must be added here, and any other new text above, or the check will miss it.
    for (const QString& action : { loadProfileList, startService, stopService, reloadService, updateSystemProxySettings,
             setClashMode, installNetworkExtensionAction, installSystemExtensionAction, updateRemoteProfile, shareProfile, exportProfile,
             prepareQRSShare, updateProfileOrder, deleteProfile }) {
        words.append(failureTitle(action));
    }
    return words;
}

} // namespace kelvra
