#pragma once
// The regular files below a folder, reached without following a link anywhere: each path
// component is opened with O_NOFOLLOW, so a link placed in the folder (or swapped in for a
// subfolder) can never pull in a file that lies outside it. Links, devices, sockets and
// pipes are passed over. Blocking; any thread.

#include <QFile>
#include <QList>
#include <QString>

#include <functional>

namespace kelvra::RegularFiles {

struct Entry {
    // Below the root, "/"-separated, never with "." or ".." components.
    QString relativePath;
    qint64 size = 0;
    // Seconds since 1970-01-01 UTC.
    qint64 modified = 0;

    bool operator==(const Entry&) const = default;
};

// Every regular file below `root`, subfolders included, ordered by relativePath. Throws
// DomainError("KelvraFiles", …) when `root` is not a directory of its own (a link to one
// counts as none) or cannot be read; an unreadable subfolder is passed over.
QList<Entry> list(const QString& root);

// Opens `relativePath` below `root` for reading; the descriptor refers to a regular file
// (checked after opening) and must be closed by the caller. Returns -1 with errno set
// (ELOOP for a link on the way, EINVAL for something other than a regular file).
int openForReading(const QString& root, const QString& relativePath);

// Opens `path` for reading when it names a regular file, for paths that come from outside
// (a file the user picked or dropped, a path in a link): links are followed, as the user
// meant the file behind them, but a pipe or device under the name is never waited on.
// Returns the descriptor (the caller closes it), or -1 with errno set (EINVAL for something
// other than a regular file).
int openRegularFile(const QString& path);
// The same as `file`, open for reading (it closes the descriptor); false with errno set.
bool openRegularFile(QFile& file, const QString& path);

// Copies every regular file below `from` for which `include(relativePath)` holds to the same
// path below `to`, creating folders (0700) and files (0600) as needed; `to` must not exist
// yet or be an empty folder of ours. Throws DomainError("KelvraFiles", …) naming the file
// that could not be copied.
void copyTree(const QString& from, const QString& to, const std::function<bool(const QString& relativePath)>& include = {});

} // namespace kelvra::RegularFiles
