#pragma once
// The data-plane banner's five texts in an interface language: Russian, Chinese (for both
// Chinese languages) and Japanese have their own; every other language reads English.

#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QString>

namespace kelvra {

struct KelvraRecoveryStrings {
    QString nodeUnreachable;
    QString noTraffic;
    QString changeRegion;
    QString disconnectAndRefresh;
    QString disconnectAndRefreshHint;

    explicit KelvraRecoveryStrings(KelvraLanguage language);

    bool operator==(const KelvraRecoveryStrings&) const = default;
};

} // namespace kelvra
