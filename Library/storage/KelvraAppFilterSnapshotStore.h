#pragma once
// Hands the per-application snapshot from the application to the tunnel host.
//
// Files: one per snapshot, "app_filter_snapshots/<sha256>.json" in the shared directory
// (the folder 0700, each file 0600), holding the snapshot's canonical text as UTF-8 and
// named by the lower-case hex SHA-256 of those bytes. The engine configuration names the
// digest (KelvraAppFilterConfig), so the host finds the snapshot that belongs to the
// configuration it starts, even while a newer one has already been prepared. The newest
// kKeptSnapshots files are kept; older ones are removed after each store.

#include "Library/storage/KelvraAppFilterConfig.h"

#include <QString>

#include <optional>

namespace kelvra::KelvraAppFilterSnapshotStore {

inline constexpr int kKeptSnapshots = 8;

QString directory();
QString path(const QString& snapshotSHA256);

// Writes the text atomically and protects it. Throws the file error (DomainError
// "KelvraFiles"). Blocking.
void store(const QString& snapshotText);

// The stored text of a digest, only when its bytes still have that digest.
std::optional<QString> load(const QString& snapshotSHA256);

// For the tunnel host, given the configuration it starts: the marker the configuration
// carries, and the digest of the snapshot that was found intact for it (empty when the
// configuration names none or its file is missing or altered). Absent when the
// configuration carries no per-application filter.
struct Loaded {
    QString marker;
    QString snapshotSHA256;
    bool failSafe = false;

    bool operator==(const Loaded&) const = default;
};
std::optional<Loaded> loadedFor(const QString& configurationText);

} // namespace kelvra::KelvraAppFilterSnapshotStore
