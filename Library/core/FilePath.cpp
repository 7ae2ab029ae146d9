#include "Library/core/FilePath.h"

#include "Library/core/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace kelvra::FilePath {
namespace {

QString home()
{
    return qEnvironmentVariable("KELVRA_HOME");
}

QString xdg(const char* variable, const QString& fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return value;
    }
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}

QString resolve(const QString& homeName, const QString& systemPath)
{
    const QString root = home();
    return ensurePrivateDirectory(root.isEmpty() ? systemPath : root + QLatin1Char('/') + homeName);
}

QString dataRoot() { return xdg("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/kelvra"); }

} // namespace

bool createPrivatePath(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    // Nearly every call finds the folder there (some paths are asked for at every write of a
    // file): one look instead of a mkdir per level.
    struct stat info {};
    if (::stat(QFile::encodeName(clean).constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return true;
    }
    for (qsizetype end = clean.indexOf(QLatin1Char('/'), 1); ; end = clean.indexOf(QLatin1Char('/'), end + 1)) {
        const QByteArray folder = QFile::encodeName(end < 0 ? clean : clean.left(end));
        // mkdir's mode passes through the umask, which only ever narrows 0700.
        if (::mkdir(folder.constData(), S_IRWXU) != 0 && errno != EEXIST) {
            return false;
        }
        if (end < 0) {
            return QFileInfo(clean).isDir();
        }
    }
}

QString ensurePrivateDirectory(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    const bool found = ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!found && (!createPrivatePath(path) || ::lstat(native.constData(), &info) != 0)) {
        throw FileError::cannotCreateDirectory(path);
    }
    // A directory planted by someone else (or a link to one) is never adopted.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        throw FileError::notPrivateDirectory(path);
    }
    // Only when needed: a change of mode is written to the disk even when it changes nothing,
    // and some of the program's paths are asked for every second.
    if ((info.st_mode & 07777) != S_IRWXU && ::chmod(native.constData(), S_IRWXU) != 0) {
        throw FileError::cannotProtectDirectory(path);
    }
    return QDir::cleanPath(path);
}

QString sharedDirectory() { return resolve(QStringLiteral("shared"), dataRoot()); }
QString workingDirectory() { return resolve(QStringLiteral("working"), dataRoot() + QStringLiteral("/working")); }
QString cacheDirectory() { return resolve(QStringLiteral("cache"), xdg("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/kelvra")); }
QString settingsDirectory() { return resolve(QStringLiteral("settings"), xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/kelvra")); }
QString iCloudDirectory() { return resolve(QStringLiteral("icloud"), dataRoot() + QStringLiteral("/icloud")); }

QString runtimeDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString system = runtime.isEmpty() || !QDir::isAbsolutePath(runtime)
        ? QStringLiteral("/tmp/kelvra-%1").arg(::getuid())
        : runtime + QStringLiteral("/kelvra");
    return resolve(QStringLiteral("runtime"), system);
}

} // namespace kelvra::FilePath
