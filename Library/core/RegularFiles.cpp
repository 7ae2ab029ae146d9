/*
 * Lists, opens and copies regular files by stepping through open directory descriptors instead of
 * trusting whole paths. list gathers entries with collect, openForReading descends one component
 * at a time, and both ways of opening a file end in openRegularAt. copyTree takes the entries from
 * list but opens each again through openForReading, so a file replaced since the listing is
 * checked anew. The openers report failure through errno, while list and copyTree throw the error
 * built by filesError.
 */
#include "Library/core/RegularFiles.h"

#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra::RegularFiles {
namespace {

// Deep enough for any report; deeper trees are not ours.
constexpr int kMaximumDepth = 32;

// `error` is an errno value. The codes used here are 40 for an unreadable root, 41 for reading a
// file, 42 for creating or writing one and 43 for creating a folder.
DomainError filesError(int code, const QString& what, const QString& path, int error)
{
    return DomainError(QStringLiteral("KelvraFiles"), code,
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

// Owns one file descriptor and closes it on destruction; -1 means none. Copying is forbidden
// because two owners would close the same number twice, possibly after it was given to another
// file.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

// `name` should be a single component: O_NOFOLLOW guards only the last part of a path, and links
// in earlier parts would be followed.
int openDirectoryAt(int parent, const char* name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void collect(int directory, const QString& prefix, int depth, QList<Entry>& entries)
{
    // The root has depth 0, so folders down to level 32 are read and deeper ones are left out
    // without an error.
    if (depth > kMaximumDepth) {
        return;
    }
    // fdopendir takes over the descriptor it gets and closedir closes it, so it receives a
    // duplicate; `directory` stays usable for fstatat and openat.
    const int listing = ::dup(directory);
    if (listing < 0) {
        return;
    }
    DIR* stream = ::fdopendir(listing);
    if (!stream) {
        ::close(listing);
        return;
    }
    // Subfolders are collected first and entered after closedir, so the recursion does not keep a
    // directory stream open at each level.
    QList<QByteArray> subfolders;
    while (const dirent* item = ::readdir(stream)) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        // Without following, a link is reported as a link and matches neither branch below. An
        // entry that vanished since readdir is skipped.
        if (::fstatat(directory, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        const QString path = prefix + QFile::decodeName(name);
        if (S_ISREG(info.st_mode)) {
            entries.append({ path, qint64(info.st_size), qint64(info.st_mtim.tv_sec) });
        } else if (S_ISDIR(info.st_mode)) {
            subfolders.append(name);
        }
    }
    ::closedir(stream);
    for (const QByteArray& name : std::as_const(subfolders)) {
        // Opening with O_NOFOLLOW repeats the check: a subfolder swapped for a link since fstatat
        // fails to open and is passed over.
        const Descriptor child(openDirectoryAt(directory, name.constData()));
        if (child.get() >= 0) {
            collect(child.get(), prefix + QFile::decodeName(name) + QLatin1Char('/'), depth + 1, entries);
        }
    }
}

// The regular file `name` (relative to `directory`), opened for reading with the extra
// `flags`, or -1 with errno set.
int openRegularAt(int directory, const QString& name, int flags)
{
    // O_NONBLOCK: opening a pipe planted under the name must not wait for a writer.
    Descriptor file(::openat(directory, QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags));
    if (file.get() < 0) {
        return -1;
    }
    // The type is read from the open descriptor, not the name, so it describes the very file that
    // will be read.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK was needed only for the opening; it is cleared so that the caller gets an
    // ordinary blocking descriptor.
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status >= 0) {
        ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK);
    }
    return file.release();
}

// An empty component comes from a leading, trailing or doubled slash, so "/a" and "a//b" are
// refused, as is an empty path.
bool isPlainComponent(const QString& component)
{
    return !component.isEmpty() && component != QLatin1String(".") && component != QLatin1String("..");
}

void writeAll(int fd, const char* data, ssize_t size, const QString& path)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw filesError(42, QStringLiteral("Cannot write"), path, errno);
        }
        data += written;
        size -= written;
    }
}

void copyFile(const QString& from, const QString& relativePath, const QString& target)
{
    const Descriptor source(openForReading(from, relativePath));
    if (source.get() < 0) {
        throw filesError(41, QStringLiteral("Cannot read"), from + QLatin1Char('/') + relativePath, errno);
    }
    // O_EXCL makes an existing target an error, so nothing is overwritten or written through a
    // link.
    const Descriptor destination(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (destination.get() < 0) {
        throw filesError(42, QStringLiteral("Cannot create"), target, errno);
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw filesError(41, QStringLiteral("Cannot read"), from + QLatin1Char('/') + relativePath, errno);
        }
        if (got == 0) {
            break;
        }
        writeAll(destination.get(), buffer, got, target);
    }
}

} // namespace

QList<Entry> list(const QString& root)
{
    const Descriptor top(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (top.get() < 0) {
        throw filesError(40, QStringLiteral("Cannot read the folder"), root, errno);
    }
    QList<Entry> entries;
    collect(top.get(), QString(), 0, entries);
    // readdir promises no order, so the sort is what makes the result repeatable.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.relativePath < b.relativePath; });
    return entries;
}

int openForReading(const QString& root, const QString& relativePath)
{
    const QStringList components = relativePath.split(QLatin1Char('/'));
    if (!std::all_of(components.begin(), components.end(), isPlainComponent)) {
        errno = EINVAL;
        return -1;
    }
    Descriptor directory(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0) {
        return -1;
    }
    // For "a/b/c.txt" the loop opens "a" and then "b" inside it; the last component is left for
    // openRegularAt.
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        const int next = openDirectoryAt(directory.get(), QFile::encodeName(components[i]).constData());
        if (next < 0) {
            return -1;
        }
        // The parent is closed only now, because openat needed it to find the child.
        directory.reset(next);
    }
    return openRegularAt(directory.get(), components.last(), O_NOFOLLOW);
}

// With no extra flags links are followed, and a relative path starts at the working directory.
int openRegularFile(const QString& path) { return openRegularAt(AT_FDCWD, path, 0); }

bool openRegularFile(QFile& file, const QString& path)
{
    Descriptor descriptor(openRegularFile(path));
    if (descriptor.get() < 0) {
        return false;
    }
    if (!file.open(descriptor.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        errno = EIO;
        return false;
    }
    // After a successful open the QFile closes the descriptor, so ownership is given up here to
    // avoid a second close. When open fails, Descriptor still closes it.
    descriptor.release();
    return true;
}

void copyTree(const QString& from, const QString& to, const std::function<bool(const QString& relativePath)>& include)
{
    // Listing comes before `to` is created, so an unreadable source leaves no empty target behind.
    const QList<Entry> entries = list(from);
    if (!FilePath::createPrivatePath(to)) {
        throw filesError(43, QStringLiteral("Cannot create the folder"), to, errno);
    }
    for (const Entry& entry : entries) {
        if (include && !include(entry.relativePath)) {
            continue;
        }
        const QString target = to + QLatin1Char('/') + entry.relativePath;
        const int slash = entry.relativePath.lastIndexOf(QLatin1Char('/'));
        // For "logs/a/b.txt" the last slash is at 6, so "logs/a" is created first. A file directly
        // below the root has no slash and needs no folder.
        if (slash > 0 && !FilePath::createPrivatePath(to + QLatin1Char('/') + entry.relativePath.left(slash))) {
            throw filesError(43, QStringLiteral("Cannot create the folder"), target, errno);
        }
        copyFile(from, entry.relativePath, target);
    }
}

} // namespace kelvra::RegularFiles
