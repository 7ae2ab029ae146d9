#pragma once
// One engine profile: the record kept by ProfileManager plus its configuration text, which
// lives in a file: for local and remote profiles `path` is relative to the shared directory
// ("configs/config_<id>.json"); for iCloud profiles it is relative to the iCloud directory.

#include <QCoroTask>
#include <QDateTime>
#include <QString>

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
};

} // namespace kelvra
