#pragma once
// Whole-file replacement: the bytes go to a temporary file beside the target, which is then
// renamed over it, so a reader sees the old file or the complete new one, never a mix, also
// when the writer is killed. A temporary that a killed writer left behind
// ("<file>.<process id>-<n>.tmp") is removed by the next write of the same file.

#include <QByteArrayView>
#include <QString>

namespace kelvra::AtomicFile {

// Throws DomainError("KelvraFiles", …) naming the file and the cause; on failure the
// target keeps its previous content and no temporary file is left behind. A link is
// written through to the file it points to; a file that exists keeps its permissions.
void write(const QString& path, QByteArrayView data);

// Reads a whole file; throws DomainError("KelvraFiles", …) when it cannot be read.
QByteArray read(const QString& path);

// Moves a file whose content cannot be used to "<file>.damaged" beside it (replacing an
// older one there), so that the next write keeps it instead of destroying it. Returns that
// path; throws DomainError("KelvraFiles", 24, …) when the file cannot be moved.
QString setAside(const QString& path);

} // namespace kelvra::AtomicFile
