#pragma once
// One engine profile: the record kept by ProfileManager plus its configuration text, which
// lives in a file: for local and remote profiles `path` is relative to the shared directory,
// for iCloud profiles to the iCloud directory. Every read and write of a profile's text goes
// through here.
//
// Own content files: a local or remote profile's text lives in the directory "configs"
// directly under the shared directory, in "config_<id>.json" with the profile id in decimal
// (no leading zeros, a minus sign for a negative id); the record's path is the relative
// "configs/config_<id>.json". The text is stored exactly as given, UTF-8 without byte-order
// mark, replaced whole and atomically.

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace kelvra {

enum class ProfileType { local = 0, iCloud = 1, remote = 2 };

struct Profile {
    std::optional<qint64> id;
    QString name;
    qint64 order = 0;
    ProfileType type = ProfileType::local;
    QString path;
    std::optional<QString> remoteURL;
    bool autoUpdate = false;
    qint32 autoUpdateInterval = 0; // minutes
    std::optional<QDateTime> lastUpdated;

    bool operator==(const Profile&) const = default;

    // "configs": the shared directory's folder of own content files.
    static QString contentDirectoryName();
    // The shared directory's "configs"; throws the shared directory's error when it is
    // unavailable.
    static QString contentDirectory();
    // "configs/config_<id>.json", the record's path of the profile with that id. The id is
    // the one ProfileManager::nextID gave just before the record was created, so the file is
    // never renamed.
    static QString ownContentPath(qint64 id);

    // A stored local profile whose path is its own content file: not a remote or iCloud
    // profile, nor one pointing at another profile's file.
    bool holdsOwnContent() const;

    // The absolute path of the content file. Throws when `path` would leave its directory.
    QString contentPath() const;
    // Whether the content file is there; false for a path that is not valid.
    bool contentExists() const;

    // Blocking forms; the async forms run them on BlockingIO. A write creates the content
    // file's directory with its parents first (an existing one is no error); when it cannot
    // be made the file is not touched, and a failed write keeps the previous text.
    QString read() const;
    void write(const QString& content) const;
    QCoro::Task<QString> readAsync() const;
    QCoro::Task<void> writeAsync(QString content) const;
    // Writes `content` as write() does when the content file cannot be read (missing or
    // unreadable); a readable one is kept as it is. Returns whether it wrote. Blocking.
    bool writeUnlessReadable(const QString& content) const;

    // Downloads a remote profile again from `remoteURL` (see RemoteProfileDownload), checks
    // it with the engine, replaces the content file atomically and stores the time in
    // `lastUpdated`. A failed download or check touches nothing stored; the error is thrown.
    QCoro::Task<void> updateRemoteProfile() const;

    // Deletes the content file, but only when it lies, links resolved, inside the shared
    // directory; a missing file is no error. Blocking.
    void removeContent() const;

    // The profile file's bytes (see ZovavuProfileContent): what a saved ".bpf" file and an
    // animated QR stream carry. Reads the content file.
    QByteArray encodedContentData() const;
    QCoro::Task<QByteArray> encodedContentDataAsync() const;

    // Writes a file to share this profile and returns its file URL: the profile file (see
    // ZovavuProfileContent) as "<name>.bpf" (safeFileName) in the per-user share folder (0700,
    // under the cache directory), mode 0600, since it carries the profile's credentials. The
    // application removes stale share files at launch (removeStaleShareFiles).
    QUrl generateShareFile() const;
    QCoro::Task<QUrl> generateShareFileAsync() const;
    // The same for the content text, stored as it is under `fileName` (safeFileName of the
    // profile's name and ".json"). A `fileName` that is not one plain component of the share
    // folder ("", ".", "..", a "/" or a NUL in it) is refused with ProfileError::invalidFileName.
    QUrl generateJSONShareFile(const QString& fileName) const;
    QCoro::Task<QUrl> generateJSONShareFileAsync(QString fileName) const;

    // A file name made from a profile name: "/" and NUL become "_", other control characters
    // are dropped, surrounding spaces and leading dots go, at most 200 bytes of UTF-8 are
    // kept (never half a character), "profile" when nothing is left; then `suffix`. A name is
    // user data: the result names one ordinary file inside whatever folder it is put in.
    static QString safeFileName(const QString& profileName, const QString& suffix);

    // The share folder, created 0700 when missing.
    static QString shareDirectory();
    // Removes the share files last written before `cutoff`; returns how many went.
    static int removeShareFilesOlderThan(const QDateTime& cutoff);
    // Removes the share files older than a day (a start-up chore).
    static int removeStaleShareFiles();
};

} // namespace kelvra
