#pragma once
// The engine's ZIP writer for report archives.
//
// Every regular file below the source folder becomes one deflated entry named by its path
// below that folder ("a.log", "logs/b.log"), in name order; links, devices and other special
// files are left out, and no link is followed on the way to a file. The archive is written
// under a temporary name beside the destination and renamed over it only when complete, so
// the destination holds either its previous content or a whole new archive, readable by its
// owner only (0600). Blocking.

#include "Library/engine/ZovavuError.h"

#include <QString>

#include <optional>

namespace kelvra {

// Returns the error (code archiveFailed) when the folder cannot be read or the archive cannot
// be written; nothing is left at the destination's temporary name then.
std::optional<ZovavuError> ZovavuCreateZipArchive(const QString& sourcePath, const QString& destinationPath);

} // namespace kelvra
