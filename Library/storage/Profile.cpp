/*
 * Resolves where a profile's configuration lives, reads and writes it, refreshes it from its
 * remote address and produces files for sharing. Stored paths pass through one check that throws
 * when they leave the profile's root, and the content operations build on it. Writes go through
 * two helpers that write atomically and then protect the file. The asynchronous forms copy the
 * profile and run the blocking form through BlockingIO, so the original may go away meanwhile.
 */
#include "Library/storage/Profile.h"

#include "Library/core/AtomicFile.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/FileError.h"
#include "Library/core/FilePath.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/engine/ZovavuCheckConfig.h"
#include "Library/storage/ProfileError.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/RemoteProfileDownload.h"
#include "Library/storage/ZovavuProfileContent.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace kelvra {
namespace {

constexpr qint64 shareFileLifetimeSeconds = 24 * 60 * 60;
// File names are limited to 255 bytes; the suffix needs its share.
constexpr qsizetype maximumShareNameBytes = 200;

// Compares canonical paths, so symbolic links are followed before the test. A missing file has an
// empty canonical path and counts as outside. The added slash keeps a sibling such as
// /data/shared2 from matching /data/shared.
bool liesInside(const QString& file, const QString& directory)
{
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    const QString canonicalDirectory = QFileInfo(directory).canonicalFilePath();
    return !canonicalFile.isEmpty() && !canonicalDirectory.isEmpty()
        && canonicalFile.startsWith(canonicalDirectory + QLatin1Char('/'));
}

// Share files carry the profile's credentials: private to the user, in the private folder.
QUrl writeShareFile(const QString& fileName, QByteArrayView content)
{
    const QString target = Profile::shareDirectory() + QLatin1Char('/') + fileName;
    AtomicFile::write(target, content);
    KelvraProtectedFile::protect(target);
    return QUrl::fromLocalFile(target);
}

void writeContent(const QString& target, QByteArrayView content)
{
    // The directory has to exist before the atomic write, and may not on a first save.
    const QString directory = QFileInfo(target).absolutePath();
    if (!FilePath::createPrivatePath(directory)) {
        throw FileError::cannotCreateDirectory(directory);
    }
    AtomicFile::write(target, content);
    // A configuration carries the servers' credentials.
    KelvraProtectedFile::protect(target);
}

} // namespace

QString Profile::contentDirectoryName() { return QStringLiteral("configs"); }

QString Profile::contentDirectory() { return FilePath::sharedDirectory() + QLatin1Char('/') + contentDirectoryName(); }

QString Profile::ownContentPath(qint64 id) { return contentDirectoryName() + QStringLiteral("/config_%1.json").arg(id); }

// True only for a saved local profile whose path is the one derived from its id: with id 7 that is
// configs/config_7.json. A profile pointing at another file does not own it.
bool Profile::holdsOwnContent() const { return id && type == ProfileType::local && path == ownContentPath(*id); }

QString Profile::contentPath() const
{
    const QString root = type == ProfileType::iCloud ? FilePath::iCloudDirectory() : FilePath::sharedDirectory();
    // Cleaning resolves ".." before the prefix test. With the root /data, the path configs/../../x
    // becomes /x and is refused, and "." becomes /data itself, which lacks the trailing slash and
    // is refused too.
    const QString full = QDir::cleanPath(root + QLatin1Char('/') + path);
    // A stored path is data; it must not name a file outside the profile's directory.
    if (path.isEmpty() || QDir::isAbsolutePath(path) || !full.startsWith(root + QLatin1Char('/'))) {
        throw ProfileError::invalidContentPath();
    }
    return full;
}

bool Profile::contentExists() const
{
    // An invalid stored path counts as missing content here, whereas read() and write() let the
    // exception through.
    try {
        return QFileInfo::exists(contentPath());
    } catch (const std::exception&) {
        return false;
    }
}

QString Profile::read() const { return QString::fromUtf8(AtomicFile::read(contentPath())); }

void Profile::write(const QString& content) const { writeContent(contentPath(), content.toUtf8()); }

// Returns false and leaves the file alone when it can be opened for reading; a missing or
// unreadable file is written and gives true. An invalid path or a failed write throws.
bool Profile::writeUnlessReadable(const QString& content) const
{
    const QString target = contentPath();
    if (QFile existing(target); existing.open(QIODevice::ReadOnly)) {
        return false;
    }
    writeContent(target, content.toUtf8());
    return true;
}

QCoro::Task<QString> Profile::readAsync() const
{
    auto work = [self = *this] { return self.read(); };
    co_return co_await BlockingIO::run(std::move(work));
}

QCoro::Task<void> Profile::writeAsync(QString content) const
{
    auto work = [self = *this, content] { self.write(content); };
    co_await BlockingIO::run(std::move(work));
}

// The steps run in a fixed order: download, check, store, then record the time. A failed download
// or a rejected configuration throws before anything is stored, so the previous content and its
// update time remain.
QCoro::Task<void> Profile::updateRemoteProfile() const
{
    if (type != ProfileType::remote || !remoteURL || remoteURL->isEmpty()) {
        throw ProfileError::noRemoteAddress();
    }
    // A copy: the profile this was called on may be gone (its list reloaded) while the
    // download waits.
    Profile updated = *this;
    const QByteArray body = co_await RemoteProfileDownload::fetch(QUrl(*updated.remoteURL));
    const QString content = QString::fromUtf8(body);
    auto check = [content] { return ZovavuCheckConfig(content); };
    if (const std::optional<ZovavuError> error = co_await BlockingIO::run(std::move(check))) {
        throw *error;
    }
    // The downloaded bytes are stored as they came.
    auto store = [target = updated.contentPath(), body] { writeContent(target, body); };
    co_await BlockingIO::run(std::move(store));
    updated.lastUpdated = QDateTime::currentDateTime();
    co_await ProfileManager::update(updated);
}

// Deletes only a file that really lies in the shared directory, after links are followed. Content
// elsewhere stays, as does a file already gone, and an invalid stored path throws.
void Profile::removeContent() const
{
    const QString file = contentPath();
    if (liesInside(file, FilePath::sharedDirectory())) {
        QFile::remove(file);
    }
}

QString Profile::shareDirectory()
{
    return FilePath::ensurePrivateDirectory(FilePath::cacheDirectory() + QStringLiteral("/share"));
}

// Looks at the top level of the share folder only, hidden files included. A file dated exactly at
// the cutoff stays, and one that cannot be deleted is not counted.
int Profile::removeShareFilesOlderThan(const QDateTime& cutoff)
{
    int removed = 0;
    QDirIterator files(shareDirectory(), QDir::Files | QDir::Hidden | QDir::System);
    while (files.hasNext()) {
        files.next();
        const QFileInfo info = files.fileInfo();
        if (info.lastModified() < cutoff && QFile::remove(info.absoluteFilePath())) {
            ++removed;
        }
    }
    return removed;
}

int Profile::removeStaleShareFiles()
{
    return removeShareFilesOlderThan(QDateTime::currentDateTime().addSecs(-shareFileLifetimeSeconds));
}

// Makes a profile name usable as a file name: slashes and null characters become underscores,
// other control characters vanish, then outer spaces and leading dots go. "../a" becomes "_a", and
// "..." ends up empty and falls back to "profile".
QString Profile::safeFileName(const QString& profileName, const QString& suffix)
{
    QString name;
    for (const QChar c : profileName) {
        if (c == QLatin1Char('/') || c == QChar(0)) {
            name.append(QChar(u'_'));
        } else if (c.category() != QChar::Other_Control) {
            name.append(c);
        }
    }
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.'))) {
        name.remove(0, 1);
    }
    // The limit counts UTF-8 bytes, not characters: 100 euro signs take 300 bytes and are cut to
    // 66, which take 198. A surrogate pair is removed whole, as half of one is not valid text. The
    // suffix is added afterwards and is not part of the limit.
    while (name.toUtf8().size() > maximumShareNameBytes) {
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() && name.at(name.size() - 2).isHighSurrogate() ? 2 : 1);
    }
    if (name.isEmpty()) {
        name = QStringLiteral("profile");
    }
    return name + suffix;
}

QByteArray Profile::encodedContentData() const
{
    // A profile file carries the settings with the configuration, so the receiver imports the
    // whole profile.
    return ZovavuProfileContent::of(*this).encode();
}

QCoro::Task<QByteArray> Profile::encodedContentDataAsync() const
{
    auto work = [self = *this] { return self.encodedContentData(); };
    co_return co_await BlockingIO::run(std::move(work));
}

QUrl Profile::generateShareFile() const
{
    return writeShareFile(safeFileName(name, QStringLiteral(".bpf")), encodedContentData());
}

QUrl Profile::generateJSONShareFile(const QString& fileName) const
{
    // A name given by the caller is refused rather than repaired as in safeFileName. Without a
    // slash and other than "." or "..", it names an entry directly in the share folder.
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")
        || fileName.contains(QLatin1Char('/')) || fileName.contains(QChar(0))) {
        throw ProfileError::invalidFileName();
    }
    return writeShareFile(fileName, read().toUtf8());
}

QCoro::Task<QUrl> Profile::generateJSONShareFileAsync(QString fileName) const
{
    auto work = [self = *this, fileName] { return self.generateJSONShareFile(fileName); };
    co_return co_await BlockingIO::run(std::move(work));
}

QCoro::Task<QUrl> Profile::generateShareFileAsync() const
{
    auto work = [self = *this] { return self.generateShareFile(); };
    co_return co_await BlockingIO::run(std::move(work));
}

} // namespace kelvra
