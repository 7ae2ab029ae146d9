/*
 * Hands a path to the file manager and starts a network settings program as a detached process
 * that can outlive this one. openNetworkSettings walks one table twice: first the entries of the
 * running desktop, then every entry regardless of desktop. The table's order is the order of
 * preference in both passes, and the first program that starts ends the search.
 */
#include "ApplicationLibrary/screens/KelvraDesktopSettings.h"

#include "ApplicationLibrary/foundation/ShareMenu.h"
#include "Library/core/SystemLog.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace kelvra::KelvraDesktopSettings {

namespace {

const SystemLog kKelvraDesktopSettingsLog("KelvraDesktopSettings");

struct SettingsProgram {
    const char* desktop; // as XDG_CURRENT_DESKTOP names it
    const char* program;
    const char* argument; // empty: none
};

// Each desktop's own network page first; nm-connection-editor works on any desktop.
constexpr SettingsProgram settingsPrograms[] = {
    {"GNOME", "gnome-control-center", "network"},
    {"Unity", "gnome-control-center", "network"},
    {"Budgie", "gnome-control-center", "network"},
    {"KDE", "systemsettings", "kcm_networkmanagement"},
    {"KDE", "kcmshell5", "kcm_networkmanagement"},
    {"X-Cinnamon", "cinnamon-settings", "network"},
    {"MATE", "nm-connection-editor", ""},
    {"XFCE", "nm-connection-editor", ""},
    {"LXQt", "nm-connection-editor", ""},
    {"", "nm-connection-editor", ""},
};

// Gives false both for a program that is not installed and for one that fails to start, so the
// caller moves on to the next entry.
bool startProgram(const SettingsProgram& entry)
{
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(entry.program));
    if (program.isEmpty()) {
        return false;
    }
    QStringList arguments;
    if (*entry.argument) {
        arguments.append(QString::fromLatin1(entry.argument));
    }
    if (!QProcess::startDetached(program, arguments)) {
        kKelvraDesktopSettingsLog.warning(QStringLiteral("could not start %1").arg(program));
        return false;
    }
    return true;
}

} // namespace

bool showInFileManager(const QString& path)
{
    return ShareMenu::showInFileManager(QUrl::fromLocalFile(path));
}

bool openNetworkSettings()
{
    // The variable is a colon-separated list: "ubuntu:GNOME" gives two names, and the second
    // matches the first table row. Unset, it gives no names and the first pass starts nothing.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const SettingsProgram& entry : settingsPrograms) {
        if (*entry.desktop && desktops.contains(QString::fromLatin1(entry.desktop), Qt::CaseInsensitive) && startProgram(entry)) {
            return true;
        }
    }
    for (const SettingsProgram& entry : settingsPrograms) {
        if (startProgram(entry)) {
            return true;
        }
    }
    return false;
}

} // namespace kelvra::KelvraDesktopSettings
