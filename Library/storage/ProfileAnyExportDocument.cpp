#include "Library/storage/ProfileAnyExportDocument.h"

#include "Library/core/AtomicFile.h"

namespace kelvra {

// The user chose where the file goes: it gets that place's usual permissions.
void ProfileAnyExportDocument::write(const QString& path) const { AtomicFile::write(path, data, AtomicFile::Access::userDefault); }

} // namespace kelvra
