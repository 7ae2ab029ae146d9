#pragma once
// A profile file (".bpf"): one engine profile with its settings and configuration, as it is
// shared between machines and imported.
//
// Format, version 1: the magic "KVPF", one byte of format version, then the zlib stream of
// a JSON object: "name" (text), "type" ("local", "icloud" or "remote"), "remoteURL" (text,
// remote only), "autoUpdate" (bool), "autoUpdateInterval" (minutes), "lastUpdated" (ISO
// 8601, optional) and "content" (the configuration text). Reading trusts nothing of the
// bytes: another magic or version, a stream that does not inflate whole, a record that is
// not as above, and more than maximumSize bytes in the file or unpacked are refused with a
// ProfileContentError, before anything of that size is allocated.

#include "Library/storage/Profile.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kelvra {

class ZovavuProfileContent {
public:
    static constexpr quint8 formatVersion = 1;
    static constexpr qint64 maximumSize = 16 * 1024 * 1024;

    QString name;
    ProfileType type = ProfileType::local;
    std::optional<QString> remoteURL;
    bool autoUpdate = false;
    qint32 autoUpdateInterval = 0;
    std::optional<QDateTime> lastUpdated;
    QString config;

    bool operator==(const ZovavuProfileContent&) const = default;

    // The content of a stored profile (reads its file; blocking).
    static ZovavuProfileContent of(const Profile& profile);
    static ZovavuProfileContent from(const QByteArray& bytes);
    static ZovavuProfileContent fromFile(const QString& path);
    QByteArray encode() const;

    // Checks the configuration with the engine, then stores it as a new profile under a name
    // no other profile has (ProfileManager::uniqueName of `name`); returns the profile. Its
    // file is written 0600; when the record cannot be created the file is removed again.
    QCoro::Task<Profile> importProfile() const;
};

} // namespace kelvra
