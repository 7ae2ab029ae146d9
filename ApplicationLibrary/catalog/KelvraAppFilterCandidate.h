#pragma once
// One entry of the per-application rules editor's pick lists: an installed application
// (a desktop entry) or a common command-line program.

#include "Library/storage/KelvraAppFilterRule.h"

#include <QString>

#include <optional>

namespace kelvra {

struct KelvraAppFilterCandidate {
    KelvraAppFilterRule::Kind kind = KelvraAppFilterRule::Kind::application;
    QString displayName;
    // The desktop entry's file, or the program's path.
    QString path;
    // The desktop-file id (applications only).
    std::optional<QString> bundleIdentifier;

    // "app:" or "exe:" followed by the path.
    QString id() const
    {
        return (kind == KelvraAppFilterRule::Kind::application ? QStringLiteral("app:") : QStringLiteral("exe:")) + path;
    }

    bool operator==(const KelvraAppFilterCandidate&) const = default;
};

} // namespace kelvra
