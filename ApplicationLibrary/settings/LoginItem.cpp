#include "ApplicationLibrary/settings/LoginItem.h"

#include "Library/core/AtomicFile.h"
#include "Library/core/FileError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace kelvra::LoginItem {

namespace {

const QString kApplicationID = QStringLiteral("com.holvrenta.kelvra");
const QString kLoginSwitch = QStringLiteral("--launched-at-login");

QString autostartDirectory()
{
    const QString home = qEnvironmentVariable("KELVRA_HOME");
    if (!home.isEmpty()) {
        return home + QStringLiteral("/autostart");
    }
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/autostart");
}

// A desktop entry's Exec argument: quoted, with the characters the format reserves escaped.
QString quoted(const QString& argument)
{
    QString escaped;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QString entryPath() { return autostartDirectory() + QLatin1Char('/') + kApplicationID + QStringLiteral(".desktop"); }

bool isEnabled()
{
    const QString path = entryPath();
    if (!QFileInfo::exists(path)) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inEntry && line.section(QLatin1Char('='), 0, 0).trimmed() == QLatin1String("Hidden")) {
            if (line.section(QLatin1Char('='), 1).trimmed() == QLatin1String("true")) {
                return false;
            }
        }
    }
    return true;
}

void registerItem(const QString& program)
{
    const QString executable = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    const QString directory = autostartDirectory();
    if (!QDir().mkpath(directory)) {
        throw FileError::cannotCreateDirectory(directory);
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Kelvra\n"
                                         "Icon=")
        + kApplicationID + QStringLiteral("\nExec=") + quoted(executable) + QLatin1Char(' ') + kLoginSwitch
        + QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    // An autostart entry is the desktop's file, with the permissions its others have.
    AtomicFile::write(entryPath(), entry.toUtf8(), AtomicFile::Access::userDefault);
}

void unregisterItem()
{
    const QString path = entryPath();
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (!QFile::remove(path)) {
            throw FileError::cannotRemove(path);
        }
    }
}

} // namespace kelvra::LoginItem
