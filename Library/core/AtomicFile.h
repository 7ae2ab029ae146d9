#pragma once
// Whole-file replacement: the bytes go to a temporary file beside the target, which is then
// renamed over it, so a reader sees the old file or the complete new one, never a mix, also
// when the writer is killed. A temporary that a killed writer left behind
// ("<file>.<process id>-<n>.tmp") is removed by the first write of the same file in a later
// process.

#include <QByteArrayView>
#include <QString>

namespace kelvra::AtomicFile {

// Who may read the file a write leaves.
enum class Access {
    // Its owner only (0600 from the first byte on, also where an older file was open to
    // more): everything below the program's own directories.
    ownerOnly,
    // A new file gets the process's default (0666 less the umask) and an existing one keeps
    // its permissions: a file the user asked for in a place of their own.
    userDefault,
};

// Gives the new file, still unnamed, a mark it must carry from the moment it replaces the
// target (best effort: a mark the file system cannot keep is not an error).
using Mark = void (*)(int descriptor);

// Throws DomainError("KelvraFiles", …) naming the file and the cause; on failure the
// target keeps its previous content and no temporary file is left behind. A link is
// written through to the file it points to.
void write(const QString& path, QByteArrayView data, Access access = Access::ownerOnly, Mark mark = nullptr);

// Reads a whole file; throws DomainError("KelvraFiles", …) when it cannot be read.
QByteArray read(const QString& path);

// Moves a file whose content cannot be used to "<file>.damaged" beside it (replacing an
// older one there), so that the next write keeps it instead of destroying it. Returns that
// path; throws DomainError("KelvraFiles", 24, …) when the file cannot be moved.
QString setAside(const QString& path);

} // namespace kelvra::AtomicFile
