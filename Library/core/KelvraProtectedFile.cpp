/*
 * Restricts a file to its owner and marks it as not to be backed up; only a failure of the first
 * is reported.
 */
#include "Library/core/KelvraProtectedFile.h"

#include "Library/core/FileError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace kelvra::KelvraProtectedFile {
namespace {

constexpr char kNoBackupAttribute[] = "user.xdg.robots.backup";
// Stored without the terminating null, hence sizeof - 1 below: five bytes.
constexpr char kNoBackupValue[] = "false";

} // namespace

void protect(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // Done before the mark, so a file whose mode cannot be set throws without being marked.
    if (::chmod(native.constData(), S_IRUSR | S_IWUSR) != 0) {
        throw FileError::cannotProtect(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // ENOTSUP, EPERM and friends only mean the file system keeps no such mark.
    (void)::setxattr(native.constData(), kNoBackupAttribute, kNoBackupValue, sizeof(kNoBackupValue) - 1, 0);
}

void markNotForBackup(int descriptor)
{
    (void)::fsetxattr(descriptor, kNoBackupAttribute, kNoBackupValue, sizeof(kNoBackupValue) - 1, 0);
}

} // namespace kelvra::KelvraProtectedFile
