#pragma once
// The directories shared by the application and kelvra-system.
//
// Layout: with KELVRA_HOME set, every directory lies under it ("shared", "working",
// "cache", "runtime", "settings", "icloud"); otherwise the XDG places:
//   shared   = $XDG_DATA_HOME/kelvra          (the app-group directory)
//   working  = $XDG_DATA_HOME/kelvra/working
//   cache    = $XDG_CACHE_HOME/kelvra
//   runtime  = $XDG_RUNTIME_DIR/kelvra, else /tmp/kelvra-<uid>   (sockets)
//   settings = $XDG_CONFIG_HOME/kelvra         (user defaults)
//   icloud   = $XDG_DATA_HOME/kelvra/icloud    (stands in for the iCloud container)
// Each is created with mode 0700 on first use. KELVRA_HOME is read on every call so a
// test can switch it.

#include <QString>

namespace kelvra::FilePath {

QString sharedDirectory();
QString workingDirectory();
QString cacheDirectory();
QString runtimeDirectory();
QString settingsDirectory();
QString iCloudDirectory();

// Creates the directory (and its parents) when missing and sets it to 0700. Throws a
// DomainError when it cannot.
QString ensurePrivateDirectory(const QString& path);

// Creates every missing folder of `path` with mode 0700 (as the XDG base directories want
// theirs); folders that exist keep their mode. False when a folder cannot be made.
bool createPrivatePath(const QString& path);

} // namespace kelvra::FilePath
