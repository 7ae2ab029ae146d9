/*
 * Manages the per-child working directory by name, ownership and mode. Creation and the acceptance
 * check share the same name format and temporary directory, so what create() returns can pass
 * satisfiesRule() in the child. Both removal functions go through one recursive helper that works
 * relative to open directory descriptors instead of rebuilt paths. Removal reports no errors, so
 * callers can use it on their way out.
 */
#include "ApplicationLibrary/probing/KelvraProbeDirectory.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra::KelvraProbeDirectory {
namespace {

// Bounds the recursion and the descriptors held open, one for each level. Content nested deeper
// stays, and so do the directories above it, since a directory that is not empty cannot be
// removed.
constexpr int kMaximumDepth = 64;

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Gives the path with symbolic links resolved, or none when it does not exist or cannot be
// reached.
std::optional<QString> resolved(const QString& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(encoded(path).constData(), buffer)) {
        return std::nullopt;
    }
    return QDir::cleanPath(QFile::decodeName(buffer));
}

// "/tmp/x" gives "/tmp", "/x" gives "/" and a bare "x" gives ".".
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QStringLiteral(".");
    }
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole text. A path ending in a slash
// gives an empty component, which removeTree() refuses.
QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QList<QByteArray> entryNames(int directory)
{
    QList<QByteArray> names;
    // closedir() also closes the descriptor it was given, so the stream gets a duplicate and the
    // caller's descriptor stays usable. Names are collected before anything is deleted, so the
    // listing is not read while it changes.
    const int copy = ::dup(directory);
    if (copy < 0) {
        return names;
    }
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.append(name);
        }
    }
    ::closedir(stream);
    return names;
}

// Removes `name` inside the open directory `parent`: a directory with its content, anything
// else (a symbolic link too) as the entry itself.
void removeEntry(int parent, const QByteArray& name, int depth)
{
    // A plain unlink is tried first, which removes a link or file without opening it. EISDIR, or
    // EPERM as POSIX has it, suggests a directory; other errors end the attempt.
    if (::unlinkat(parent, name.constData(), 0) == 0 || (errno != EISDIR && errno != EPERM)) {
        return;
    }
    if (depth >= kMaximumDepth) {
        return;
    }
    // O_NOFOLLOW makes the open fail if the entry has become a symbolic link since the unlink
    // attempt, so the recursion does not leave the tree.
    const int directory = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) {
        return;
    }
    for (const QByteArray& child : entryNames(directory)) {
        removeEntry(directory, child, depth + 1);
    }
    ::close(directory);
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

} // namespace

QString temporaryDirectory() { return QDir::tempPath(); }

QString makeName()
{
    QString digits = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    digits.remove(QLatin1Char('-'));
    return namePrefix + digits.left(16);
}

bool isValidName(const QString& name)
{
    if (!name.startsWith(namePrefix)) {
        return false;
    }
    const QString digits = name.mid(namePrefix.size());
    if (digits.size() != 16) {
        return false;
    }
    for (const QChar c : digits) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

std::optional<QString> create()
{
    const QString path = temporaryDirectory() + QLatin1Char('/') + makeName();
    const QByteArray native = encoded(path);
    // mkdir fails when the name already exists, even as a symbolic link, so an existing entry is
    // never taken over.
    if (::mkdir(native.constData(), S_IRWXU) != 0) {
        return std::nullopt;
    }
    // mkdir's mode passes through the umask; the rule wants exactly 0700.
    if (::chmod(native.constData(), S_IRWXU) != 0) {
        removeTree(path);
        return std::nullopt;
    }
    return path;
}

bool satisfiesRule(const QString& path)
{
    if (!isValidName(lastComponent(path))) {
        return false;
    }
    // Both sides are resolved before comparing, so a temporary directory reached through a
    // symbolic link or written with a trailing slash still matches.
    const auto parent = resolved(parentOf(path));
    const auto temporary = resolved(temporaryDirectory());
    if (!parent || !temporary || *parent != *temporary) {
        return false;
    }
    struct stat status {};
    if (::lstat(encoded(path).constData(), &status) != 0) {
        return false;
    }
    // The mask 07777 includes the set-id and sticky bits, so a mode of 01700 is refused just as
    // 0750 is.
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 07777) == S_IRWXU;
}

void removeTree(const QString& path)
{
    if (lastComponent(path).isEmpty()) {
        return;
    }
    const int parent = ::open(encoded(parentOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        return;
    }
    removeEntry(parent, encoded(lastComponent(path)), 0);
    ::close(parent);
}

int removeStale(std::chrono::seconds olderThan)
{
    const int temporary = ::open(encoded(temporaryDirectory()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (temporary < 0) {
        return 0;
    }
    // With the default of 120 seconds and a clock at 1000 the cutoff is 880: a directory changed
    // at 880 is removed, one changed at 881 is kept.
    const time_t cutoff = ::time(nullptr) - time_t(olderThan.count());
    int removed = 0;
    for (const QByteArray& name : entryNames(temporary)) {
        if (!isValidName(QFile::decodeName(name))) {
            continue;
        }
        struct stat status {};
        if (::fstatat(temporary, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)
            || status.st_uid != ::getuid() || status.st_mtime > cutoff) {
            continue;
        }
        removeEntry(temporary, name, 0);
        ++removed;
    }
    ::close(temporary);
    return removed;
}

} // namespace kelvra::KelvraProbeDirectory
