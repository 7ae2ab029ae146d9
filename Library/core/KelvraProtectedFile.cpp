#include "Library/core/KelvraProtectedFile.h"

#include "Library/core/FileError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace kelvra::KelvraProtectedFile {

void protect(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::chmod(native.constData(), S_IRUSR | S_IWUSR) != 0) {
        throw FileError::cannotProtect(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    static constexpr char value[] = "false";
    // ENOTSUP, EPERM and friends only mean the file system keeps no such mark.
    (void)::setxattr(native.constData(), "user.xdg.robots.backup", value, sizeof(value) - 1, 0);
}

} // namespace kelvra::KelvraProtectedFile
