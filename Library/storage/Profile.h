#pragma once
// One engine profile: the record kept by ProfileManager plus its configuration text, which
// lives in a file: for local and remote profiles `path` is relative to the shared directory
// ("configs/config_<id>.json"); for iCloud profiles it is relative to the iCloud directory.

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

    // The absolute path of the content file. Throws when `path` would leave its directory.
    QString contentPath() const;

    // Blocking forms; the async forms run them on BlockingIO.
    QString read() const;
    void write(const QString& content) const;
    QCoro::Task<QString> readAsync() const;
    QCoro::Task<void> writeAsync(QString content) const;

    // Downloads a remote profile again from `remoteURL` (see RemoteProfileDownload), checks
    // it with the engine, replaces the content file atomically and stores the time in
    // `lastUpdated`. A failed download or check touches nothing stored; the error is thrown.
    QCoro::Task<void> updateRemoteProfile() const;

    // Writes a file to share this profile and returns its file URL: the profile file (see
    // ZovavuProfileContent) as "<name>.bpf" in the per-user share folder (0700, under the cache
    // directory), mode 0600, since it carries the profile's credentials. The application
    // removes stale share files at launch (removeStaleShareFiles).
    QUrl generateShareFile() const;
    QCoro::Task<QUrl> generateShareFileAsync() const;

    // The share folder, created 0700 when missing.
    static QString shareDirectory();
    // Removes the share files last written before `cutoff`; returns how many went.
    static int removeShareFilesOlderThan(const QDateTime& cutoff);
    // Removes the share files older than a day (a start-up chore).
    static int removeStaleShareFiles();
};

} // namespace kelvra
