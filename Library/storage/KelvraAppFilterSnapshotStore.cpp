/*
 * Stores snapshot texts under their own SHA-256 and gives them back only if the bytes still match.
 * store hashes, writes, protects and then prunes; loadedFor starts from a configuration text,
 * takes the digest its section names and calls load to confirm the file. The digest is both name
 * and checksum, so no separate index is kept.
 */
#include "Library/storage/KelvraAppFilterSnapshotStore.h"

#include "Library/core/AtomicFile.h"
#include "Library/core/FilePath.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/core/Sha256.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/KelvraAppFilterSnapshot.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace kelvra::KelvraAppFilterSnapshotStore {
namespace {

const SystemLog kKelvraAppFilterSnapshotStoreLog("KelvraAppFilterSnapshotStore");

// Refusing other text first keeps separators and dots out of the path that load builds.
bool isDigest(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return pattern.match(text).hasMatch();
}

void removeOldSnapshots(const QString& keep)
{
    QDir folder(directory());
    const QStringList names = folder.entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Time);
    int kept = 0;
    for (const QString& name : names) {
        const QString file = folder.filePath(name);
        // QDir::Time lists the newest first. The file just stored is skipped without being
        // counted, and `++kept < 8` spares seven more, so eight remain; the eighth other file
        // makes 8 < 8 false and is removed.
        if (file == keep || ++kept < kKeptSnapshots) {
            continue;
        }
        if (!QFile::remove(file)) {
            kKelvraAppFilterSnapshotStoreLog.warning(QStringLiteral("cannot remove the old snapshot %1").arg(file));
        }
    }
}

} // namespace

QString directory() { return FilePath::sharedDirectory() + QStringLiteral("/app_filter_snapshots"); }

QString path(const QString& snapshotSHA256) { return directory() + QLatin1Char('/') + snapshotSHA256 + QStringLiteral(".json"); }

void store(const QString& snapshotText)
{
    const QString digest = KelvraAppFilterSnapshot::sha256(snapshotText);
    FilePath::ensurePrivateDirectory(directory());
    const QString file = path(digest);
    AtomicFile::write(file, snapshotText.toUtf8());
    KelvraProtectedFile::protect(file);
    // Pruning comes last, so a write that throws does so before any older snapshot is removed.
    removeOldSnapshots(file);
}

std::optional<QString> load(const QString& snapshotSHA256)
{
    if (!isDigest(snapshotSHA256)) {
        return std::nullopt;
    }
    QFile file(path(snapshotSHA256));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (Sha256::hex(bytes) != snapshotSHA256) {
        return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

std::optional<Loaded> loadedFor(const QString& configurationText)
{
    const std::optional<KelvraAppFilterConfig::Section> section = KelvraAppFilterConfig::section(configurationText);
    if (!section) {
        return std::nullopt;
    }
    Loaded loaded { section->marker, QString(), section->failSafe };
    // Marker and failSafe are returned even if the file does not load; an empty digest tells the
    // caller so.
    if (section->snapshotSHA256 && load(*section->snapshotSHA256)) {
        loaded.snapshotSHA256 = *section->snapshotSHA256;
    }
    return loaded;
}

} // namespace kelvra::KelvraAppFilterSnapshotStore
