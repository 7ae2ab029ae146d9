/*
 * Looks up the editors' English texts in the shared word tables and fills one argument into
 * templates. Both lookups go through KelvraBundleWords, with the English text serving as the key.
 * The list at the end repeats those keys so that the tables can be checked against it; the lookups
 * themselves never consult it.
 */
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

namespace kelvra {

QString ProfileWords::standard(const QString& english) { return KelvraBundleWords::standard(english); }

// The template is translated first and filled second, so the name never becomes part of a key.
// With the English text, "File will be located at %1" and "a.json" give "File will be located at
// a.json". Chaining another arg() onto the result would also search the inserted name for markers.
QString ProfileWords::standard(const QString& english, const QString& argument)
{
    // arg() fills only the template's own marker, so "%2" or "%1" inside a name stays text.
    return KelvraBundleWords::standard(english).arg(argument);
}

QStringList ProfileWords::texts()
{
    // Each entry has to match the text passed to standard() character for character, including
    // case, full stops and the straight apostrophe in "Don't Save". A text used by a screen but
    // left out here escapes the check. Translations of entries with "%1" must keep that marker,
    // since arg() has nowhere else to put the name.
    return {
        // editor and toolbar
        QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Format"),
        // content view and window
        QStringLiteral("Edit Content"), QStringLiteral("View Content"), QStringLiteral("Copy"), QStringLiteral("Save"),
        QStringLiteral("Context destroyed"), QStringLiteral("Profile missing"), QStringLiteral("Unsaved Changes"),
        QStringLiteral("Do you want to save the changes you made?"), QStringLiteral("Don't Save"), QStringLiteral("Cancel"),
        // settings
        QStringLiteral("Edit Profile"), QStringLiteral("Name"), QStringLiteral("Required"), QStringLiteral("Type"),
        QStringLiteral("Local"), QStringLiteral("Folder"), QStringLiteral("Remote"), QStringLiteral("Path"), QStringLiteral("URL"),
        QStringLiteral("Auto Update"), QStringLiteral("Auto Update Interval"), QStringLiteral("In Minutes"),
        QStringLiteral("File will be located at %1"), QStringLiteral("FileName"), QStringLiteral("Status"),
        QStringLiteral("Last Updated"), QStringLiteral("Never"),
        // new profile
        QStringLiteral("New Profile"), QStringLiteral("Import Profile"), QStringLiteral("Import from File"),
        QStringLiteral("Scan QR Code"), QStringLiteral("Create Manually"), QStringLiteral("File"), QStringLiteral("Create New"),
        QStringLiteral("Import"), QStringLiteral("File Path"), QStringLiteral("Choose"), QStringLiteral("Create"),
        QStringLiteral("Missing profile name"), QStringLiteral("Missing path"), QStringLiteral("Missing URL"),
        QStringLiteral("Missing file"), QStringLiteral("Missing access to selected file"),
        QStringLiteral("The path must name a file inside the folder"),
        QStringLiteral("Are you sure to import profile %1?"),
        QStringLiteral("The QR code does not contain a valid profile import link."),
        QStringLiteral("Kelvra profile (*.bpf)"), QStringLiteral("JSON (*.json)"), QStringLiteral("Done"),
        // alert titles of failed actions
        QStringLiteral("Failed to load profile content"), QStringLiteral("Failed to save profile content"),
        QStringLiteral("Failed to save profile"), QStringLiteral("Failed to delete profile"),
        QStringLiteral("Failed to update remote profile"), QStringLiteral("Failed to create profile"),
        QStringLiteral("Failed to read imported profile file"), QStringLiteral("Failed to import profile"),
        QStringLiteral("Failed to parse QR code profile link"), QStringLiteral("Failed to decode QRS profile data"),
    };
}

} // namespace kelvra
