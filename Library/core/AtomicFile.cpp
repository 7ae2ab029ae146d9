#include "Library/core/AtomicFile.h"

#include "Library/core/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra::AtomicFile {
namespace {

const QLatin1String kTemporarySuffix(".tmp");

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The new bytes get a name beside the file only for the moment between linking them in and
// renaming them over it: "<file>.<process id>-<count>.tmp". A writer killed in that moment
// (or while writing, where the file system has no unnamed files) leaves the name behind;
// the process id in it tells a later writer that nobody will finish it.
QString temporaryName(const QString& fileName)
{
    static std::atomic<quint64> count { 0 };
    return QStringLiteral("%1.%2-%3").arg(fileName).arg(qint64(::getpid())).arg(++count) + kTemporarySuffix;
}

std::optional<pid_t> ownerOf(const QString& entry, const QString& fileName)
{
    if (entry.size() <= fileName.size() + 1 + kTemporarySuffix.size() || !entry.startsWith(fileName + QLatin1Char('.'))
        || !entry.endsWith(kTemporarySuffix)) {
        return std::nullopt;
    }
    const QStringView middle = QStringView(entry).sliced(fileName.size() + 1, entry.size() - fileName.size() - 1 - kTemporarySuffix.size());
    const qsizetype dash = middle.indexOf(QLatin1Char('-'));
    bool pidRead = false;
    bool countRead = false;
    const qint64 pid = dash > 0 ? middle.first(dash).toLongLong(&pidRead) : 0;
    if (dash > 0) {
        [[maybe_unused]] const quint64 count = middle.sliced(dash + 1).toULongLong(&countRead);
    }
    return pidRead && countRead && pid > 0 ? std::optional(pid_t(pid)) : std::nullopt;
}

void removeAbandoned(const QString& directory, const QString& fileName)
{
    const QStringList entries = QDir(directory).entryList({ fileName + QStringLiteral(".*") + kTemporarySuffix },
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        const std::optional<pid_t> owner = ownerOf(entry, fileName);
        if (owner && ::kill(*owner, 0) != 0 && errno == ESRCH) {
            QFile::remove(directory + QLatin1Char('/') + entry);
        }
    }
}

bool writeAll(int fd, QByteArrayView data)
{
    qsizetype at = 0;
    while (at < data.size()) {
        const ssize_t written = ::write(fd, data.data() + at, size_t(data.size() - at));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        at += written;
    }
    return true;
}

} // namespace

void write(const QString& path, QByteArrayView data, Access access)
{
    // A link is written through: the bytes replace the file it points to.
    const QFileInfo info(path);
    const QFileInfo target(info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath());
    const QString directory = target.absolutePath();
    const QString fileName = target.fileName();
    removeAbandoned(directory, fileName);

    struct stat existing {};
    const bool replacing = ::stat(QFile::encodeName(target.filePath()).constData(), &existing) == 0;
    const bool keepsMode = access == Access::userDefault && replacing;
    const mode_t mode = access == Access::ownerOnly ? mode_t(0600) : keepsMode ? mode_t(existing.st_mode & 07777) : mode_t(0666);
    const QByteArray temporary = QFile::encodeName(directory + QLatin1Char('/') + temporaryName(fileName));
    int fd = ::open(QFile::encodeName(directory).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }
    if (fd < 0) {
        throw FileError::cannotOpenForWriting(path, reasonOf(errno));
    }
    const auto abandon = [&](FileError (*failure)(const QString&, const QString&)) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        throw failure(path, reasonOf(error));
    };
    if (!writeAll(fd, data) || ::fdatasync(fd) != 0) {
        abandon(&FileError::cannotWrite);
    }
    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) != 0) {
            abandon(&FileError::cannotReplace);
        }
    }
    // The umask may have narrowed the mode at creation; a kept or private mode is set exactly.
    if (((keepsMode || access == Access::ownerOnly) && ::fchmod(fd, mode) != 0) || ::rename(temporary.constData(), QFile::encodeName(target.filePath()).constData()) != 0) {
        abandon(&FileError::cannotReplace);
    }
    ::close(fd);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError::cannotRead(path, file.errorString());
    }
    return file.readAll();
}

QString setAside(const QString& path)
{
    const QString kept = path + QStringLiteral(".damaged");
    QFile::remove(kept);
    if (!QFile::rename(path, kept)) {
        throw FileError::cannotSetAside(path, kept);
    }
    return kept;
}

} // namespace kelvra::AtomicFile
