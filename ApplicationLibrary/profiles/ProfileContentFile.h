#pragma once
// Where the configuration text of a local or remote engine profile lives, and how it is
// written; shared by profile creation and the product's profile importer.
//
// Layout: the directory "configs" directly under the shared directory; the file
// "config_<id>.json" with the profile id in decimal (no leading zeros, a minus sign for a
// negative id); the profile record's path is the relative "configs/config_<id>.json".
// Content: the text exactly as given, UTF-8 without byte-order mark, replaced whole and
// atomically. iCloud profiles keep their text elsewhere and have no such file.

#include "Library/storage/Profile.h"

#include <QString>
#include <QtGlobal>

namespace kelvra {

struct ProfileContentFile {
    // The id ProfileManager::nextID gave just before the record was created; the store
    // gives the record the same id, so the file is never renamed.
    qint64 profileID = 0;

    static QString directoryName(); // "configs"
    // The shared directory's "configs"; throws the shared directory's error when it is
    // unavailable.
    static QString directory();

    QString fileName() const;     // "config_12.json"
    QString relativePath() const; // "configs/config_12.json", the record's path
    QString path() const;         // directory() + "/" + fileName()

    bool operator==(const ProfileContentFile&) const = default;

    // True for a stored local profile whose path is its own "configs/config_<id>.json" —
    // not a remote or iCloud profile, nor one pointing at another profile's file.
    static bool holdsOwnContent(const Profile& profile);
};

// The content write. Blocking: run it through BlockingIO::run. Creates `directory` with
// its parents (an existing one is no error), then writes `text` to `file` atomically as
// UTF-8. Throws the file error unchanged (DomainError "KelvraFiles"); when the directory
// cannot be made the file is not touched, and a failed write keeps the previous content.
void writeProfileContent(const QString& directory, const QString& text, const QString& file);

} // namespace kelvra
