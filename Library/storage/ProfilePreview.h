#pragma once
// The display value of an engine profile in lists (the dashboard's card and picker): the
// fields they show, and the profile itself for the actions on it.

#include "Library/storage/Profile.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kelvra {

struct ProfilePreview {
    qint64 id = 0;
    QString name;
    qint64 order = 0;
    ProfileType type = ProfileType::local;
    std::optional<QString> remoteURL;
    std::optional<QDateTime> lastUpdated;
    Profile origin;

    ProfilePreview() = default;
    explicit ProfilePreview(const Profile& profile)
        : id(profile.id.value_or(0))
        , name(profile.name)
        , order(profile.order)
        , type(profile.type)
        , remoteURL(profile.remoteURL)
        , lastUpdated(profile.lastUpdated)
        , origin(profile)
    {
    }

    bool operator==(const ProfilePreview&) const = default;
};

} // namespace kelvra
