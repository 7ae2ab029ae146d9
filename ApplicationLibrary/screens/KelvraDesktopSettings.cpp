#include "ApplicationLibrary/screens/KelvraDesktopSettings.h"

#include "Library/core/SystemLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace kelvra::KelvraDesktopSettings {

namespace {

const SystemLog kLog("KelvraDesktopSettings");

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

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

bool fileManagerOnBus()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) {
        return false;
    }
    if (bus->isServiceRegistered(fileManagerService)) {
        return true;
    }
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(fileManagerService);
}

bool openFolder(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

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
        kLog.warning(QStringLiteral("could not start %1").arg(program));
        return false;
    }
    return true;
}

} // namespace

bool showInFileManager(const QString& path)
{
    if (!fileManagerOnBus()) {
        return openFolder(path);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
        fileManagerService, QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    // The answer can take long (the file manager may first have to start), so it is not
    // waited for; a refusal still gets the folder opened.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 10000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError()) {
            kLog.warning(QStringLiteral("the file manager did not show the program: %1").arg(finished->error().message()));
            openFolder(path);
        }
    });
    return true;
}

bool openNetworkSettings()
{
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
