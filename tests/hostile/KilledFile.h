#pragma once
// The files the kill test rewrites while it kills their writer, and for each: how the
// program writes version N of it, what the program loads from it when it starts, and how
// the test reads the bytes left on disk. Version N's content is fixed by N alone (padded
// so that a write takes long enough to be interrupted), so a file that holds version N
// holds exactly what that write wrote, never a mix.

#include <QString>

#include <array>
#include <optional>

namespace kelvra::test {

enum class KilledFile {
    profileContent,
    tunnelState,
    userDefaults,
    sharedPreferences,
    catalogCache,
    routingStore,
    appFilterStore,
    diagnosticsJournal,
};

inline constexpr std::array allKilledFiles { KilledFile::profileContent, KilledFile::tunnelState, KilledFile::userDefaults,
    KilledFile::sharedPreferences, KilledFile::catalogCache, KilledFile::routingStore, KilledFile::appFilterStore,
    KilledFile::diagnosticsJournal };

QString nameOf(KilledFile file);
std::optional<KilledFile> killedFileNamed(const QString& name);

// Before the first writer starts (in a writer process of its own): what every writer needs
// (the profile record, the account owner) and a value beside the rewritten one that must
// survive.
void prepare(KilledFile file);

// Writer process: version `version` through the program's own store.
void writeVersion(KilledFile file, qint64 version);
// Waits until what writeVersion handed over is on disk: the journal writes on a thread of its
// own, and a writer says "wrote" only after one completed write.
void completeWrites(KilledFile file);

// Writer process, at its start: the version the program's store loads (0 before the first
// write). Throws when the store loads anything else, or lost the value that must survive.
qint64 loadedVersion(KilledFile file);

// Test process: the file on disk, and the version its bytes hold, read in full (0 when
// there is no file yet). Throws when the bytes do not read or hold no version exactly.
QString filePath(KilledFile file);
qint64 versionOnDisk(KilledFile file);

// Whether a name in the file's folder is a companion the file's format keeps beside it
// (a lock file, the database's journal), never a leftover of an interrupted write.
bool isCompanion(KilledFile file, const QString& name);

} // namespace kelvra::test
