/*
 * Keeps one encoded profile list on disk, tied to the current owner id and the time of saving.
 * Loading and saving both resolve the owner and the path first and stop if either is absent. The
 * codec judges owner and age on loading, and a file it rejects is deleted at once.
 */
#include "ApplicationLibrary/regions/KelvraCatalogCache.h"

#include "ApplicationLibrary/catalog/KelvraCatalogCacheCodec.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/FilePath.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/storage/KelvraTunnelStateStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace kelvra::KelvraCatalogCache {
namespace {

std::optional<QString> ownerID()
{
    std::optional<QString> owner = KelvraTunnelStateStore::shared().ownerID();
    // An empty id counts as no owner, so callers need only one test.
    if (!owner || owner->isEmpty()) {
        return std::nullopt;
    }
    return owner;
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

std::optional<QString> path()
{
    try {
        return QDir(FilePath::sharedDirectory()).filePath(KelvraCatalogCacheCodec::fileName);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QList<KelvraServerProfile>> load()
{
    const std::optional<QString> owner = ownerID();
    const std::optional<QString> file = path();
    if (!owner || !file || !QFile::exists(*file)) {
        return std::nullopt;
    }
    QByteArray bytes;
    try {
        bytes = AtomicFile::read(*file);
    } catch (const std::exception&) {
        // A read error leaves the file in place for a later attempt, unlike a rejected file, which
        // is removed below.
        return std::nullopt;
    }
    std::optional<QList<KelvraServerProfile>> profiles = KelvraCatalogCacheCodec::decode(bytes, *owner, nowMs());
    if (!profiles) {
        remove();
    }
    return profiles;
}

void save(const QList<KelvraServerProfile>& profiles) { save(profiles, KelvraProtectedFile::protect); }

void save(const QList<KelvraServerProfile>& profiles, const std::function<void(const QString&)>& protect)
{
    const std::optional<QString> owner = ownerID();
    const std::optional<QString> file = path();
    // An empty list returns before anything is written, so an earlier saved list survives it.
    if (!owner || !file || profiles.isEmpty()) {
        return;
    }
    QByteArray bytes;
    try {
        bytes = KelvraCatalogCacheCodec::encode(profiles, *owner, nowMs());
    } catch (const std::exception&) {
        // Nothing has been written yet, so the previous file stays as it was.
        return;
    }
    try {
        AtomicFile::write(*file, bytes);
        protect(*file);
    } catch (const std::exception&) {
        // `protect` works on the file already written, so when it throws, the unprotected file is
        // on disk and has to go. The earlier list is lost with it.
        remove();
    }
}

void remove()
{
    if (const std::optional<QString> file = path()) {
        QFile::remove(*file);
    }
}

} // namespace kelvra::KelvraCatalogCache
