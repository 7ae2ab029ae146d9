/*
 * Answers whether a desktop-file id or a program path belongs to Kelvra itself. Ids are compared
 * with a fixed list; paths by file name, by the name behind symbolic links, and by file identity
 * with the running process. KelvraAppFilterRule::validate relies on both answers to reject a rule.
 */
#include "Library/storage/KelvraAppFilterProtection.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace kelvra::KelvraAppFilterProtection {
namespace {

const QStringList kProtectedIdentifiers {
    QStringLiteral("kelvra"),
    QStringLiteral("kelvra-system"),
    QStringLiteral("com.holvrenta.kelvra"),
    QStringLiteral("com.holvrenta.kelvra.system"),
};

const QStringList kProtectedExecutableNames { QStringLiteral("kelvra"), QStringLiteral("kelvra-system") };

bool isProtectedName(const QString& path) { return kProtectedExecutableNames.contains(QFileInfo(path).fileName()); }

bool isRunningProgram(const QString& path)
{
    // Equal device and inode mean the same file, so a hard link under another name is caught; a
    // failed stat counts as no match.
    struct stat candidate {};
    struct stat running {};
    return ::stat(QFile::encodeName(path).constData(), &candidate) == 0 && ::stat("/proc/self/exe", &running) == 0
        && candidate.st_dev == running.st_dev && candidate.st_ino == running.st_ino;
}

} // namespace

bool isProtectedBundle(const QString& identifier)
{
    QString name = identifier;
    if (name.endsWith(QLatin1String(".desktop"))) {
        name.chop(8);
    }
    return kProtectedIdentifiers.contains(name);
}

bool isProtectedExecutable(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    // Empty when no file exists there, which leaves only the given name to judge by.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return isProtectedName(path) || (!resolved.isEmpty() && isProtectedName(resolved)) || isRunningProgram(path);
}

} // namespace kelvra::KelvraAppFilterProtection
