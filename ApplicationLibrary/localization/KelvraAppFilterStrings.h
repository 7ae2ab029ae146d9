#pragma once
// Texts of the per-application filter, for one interface language. Built only by KelvraStringCatalog.

#include <QString>

namespace kelvra {

struct KelvraAppFilterStrings {
    QString title;
    QString allApps;
    QString searchPlaceholder;
    QString noAppsFound;
    QString loading;
    QString loadError;
    QString iosUnavailable;

    bool operator==(const KelvraAppFilterStrings&) const = default;
};

} // namespace kelvra
