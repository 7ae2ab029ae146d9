#pragma once
// Gives a product file its protection after each atomic write: mode 0600 (must succeed),
// and the freedesktop "do not back up" mark (extended attribute user.xdg.robots.backup =
// "false"), best effort: file systems without user attributes are ignored.

#include <QString>

namespace kelvra::KelvraProtectedFile {

// Throws a DomainError("KelvraFiles", …) when the mode cannot be set.
void protect(const QString& path);
// The "do not back up" mark alone, on a file being written (the mode is the writer's: see
// AtomicFile::Access). Fits AtomicFile::Mark.
void markNotForBackup(int descriptor);

} // namespace kelvra::KelvraProtectedFile
