#pragma once
// Whole-file replacement: the bytes go to a temporary file beside the target, which is then
// renamed over it, so a reader sees the old file or the complete new one, never a mix.

#include <QByteArrayView>
#include <QString>

namespace kelvra::AtomicFile {

// Throws DomainError("KelvraFiles", …) naming the file and the cause; on failure the
// target keeps its previous content and no temporary file is left behind.
void write(const QString& path, QByteArrayView data);

// Reads a whole file; throws DomainError("KelvraFiles", …) when it cannot be read.
QByteArray read(const QString& path);

} // namespace kelvra::AtomicFile
