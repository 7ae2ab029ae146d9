#include "Library/storage/ProfileAnyExportDocument.h"

#include "Library/core/AtomicFile.h"

namespace kelvra {

void ProfileAnyExportDocument::write(const QString& path) const { AtomicFile::write(path, data); }

} // namespace kelvra
