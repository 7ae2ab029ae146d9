#pragma once
// The walks of the engine settings over the program's own folders: measuring and emptying
// the engine's working directory and the cache. None of them follows a symbolic link: a
// link is measured and removed as itself, never its target. Blocking: run them through
// BlockingIO.

#include <QString>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace kelvra::SettingsDirectories {

// Reads one entry's own status without following a link (lstat); false when it cannot.
using StatusReader = std::function<bool(const QString& path, struct stat& status)>;
// Removes one entry with everything below it (never a link's target); throws when it cannot.
using Remover = std::function<void(const QString& path)>;

bool readStatus(const QString& path, struct stat& status);
void removeEntry(const QString& path);

// The space allocated to everything below `path` (blocks of 512 bytes), hidden entries
// included. None when the directory cannot be opened; throws when an entry below it cannot
// be read or listed.
std::optional<qint64> allocatedSize(const QString& path, const StatusReader& read = readStatus);

// The sizes of the files below `path`, leaving out hidden entries with everything in them and
// the folder `skipped` (when given, compared by canonical path) with everything in it.
// Entries that cannot be read count as 0; a directory that cannot be opened gives 0.
qint64 visibleFileSize(const QString& path, const QString& skipped = {});

// Removes the entries directly inside `path` one by one, in name order; the first failure
// is thrown and the entries after it stay. The directory itself stays; a missing one is
// left as it is.
void clearDirectory(const QString& path, const Remover& remove = removeEntry);

// Removes the entries directly inside `path` except the one that is or holds `kept`
// (compared by canonical path); a failure leaves that entry and goes on with the next.
void clearExcept(const QString& path, const QString& kept, const Remover& remove = removeEntry);

// Whether `inner` is `outer` or lies inside it, by canonical paths; false when either is
// missing.
bool liesInside(const QString& inner, const QString& outer);

} // namespace kelvra::SettingsDirectories
