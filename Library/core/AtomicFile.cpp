#include "Library/core/AtomicFile.h"

#include "Library/core/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <utility>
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

// Once per file and process: a temporary can only be abandoned by a writer that was killed,
// and this process's own writers never leave one, so listing the folder at every write (a
// file rewritten many times a second) would only find the same nothing again.
void removeAbandonedOnce(const QString& directory, const QString& fileName)
{
    // Never destroyed: a writer that outlives main (a static one writes what is waiting at
    // exit) still comes here after the statics made later than it are gone.
    struct Swept {
        std::mutex mutex;
        QSet<QString> files;
    };
    static Swept* const swept = new Swept;
    const QString target = directory + QLatin1Char('/') + fileName;
    {
        const std::lock_guard lock(swept->mutex);
        if (swept->files.contains(target)) {
            return;
        }
    }
    removeAbandoned(directory, fileName);
    const std::lock_guard lock(swept->mutex);
    swept->files.insert(target);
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

struct Target {
    QString directory;
    QString fileName;
    QByteArray native;
};

// A link is written through: the bytes replace the file it points to.
Target targetOf(const QString& path)
{
    const QString absolute = QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QFileInfo(path).absoluteFilePath();
    struct stat link {};
    const bool isLink = ::lstat(QFile::encodeName(absolute).constData(), &link) == 0 && S_ISLNK(link.st_mode);
    const QString resolved = isLink ? QFileInfo(absolute).symLinkTarget() : absolute;
    const qsizetype slash = resolved.lastIndexOf(QLatin1Char('/'));
    return { slash > 0 ? resolved.left(slash) : QStringLiteral("/"), resolved.mid(slash + 1), QFile::encodeName(resolved) };
}

// The new file's mode, and whether it must be set exactly after creation (the umask may
// have narrowed it): always for a private file, whatever the file had before; a file the
// user owns keeps the permissions of the one it replaces.
std::pair<mode_t, bool> modeFor(Access access, const QByteArray& target)
{
    if (access == Access::ownerOnly) {
        return { mode_t(0600), true };
    }
    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0) {
        return { mode_t(existing.st_mode & 07777), true };
    }
    return { mode_t(0666), false };
}

} // namespace

void write(const QString& path, QByteArrayView data, Access access, Mark mark)
{
    const Target target = targetOf(path);
    removeAbandonedOnce(target.directory, target.fileName);
    const auto [mode, exactMode] = modeFor(access, target.native);
    const QByteArray temporary = QFile::encodeName(target.directory + QLatin1Char('/') + temporaryName(target.fileName));
    int fd = ::open(QFile::encodeName(target.directory).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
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
    // Mode and marks before the bytes: the file replaces the target already carrying them.
    if (exactMode && ::fchmod(fd, mode) != 0) {
        abandon(&FileError::cannotReplace);
    }
    if (mark) {
        mark(fd);
    }
    if (!writeAll(fd, data) || ::fdatasync(fd) != 0) {
        abandon(&FileError::cannotWrite);
    }
    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) != 0) {
            abandon(&FileError::cannotReplace);
        }
    }
    if (::rename(temporary.constData(), target.native.constData()) != 0) {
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
