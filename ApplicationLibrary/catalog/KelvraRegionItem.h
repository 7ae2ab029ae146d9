#pragma once
// One region as the user sees it: a server profile with its display name, flag and the
// measurement state the region manager keeps up to date.

#include "ApplicationLibrary/catalog/KelvraConnectionQuality.h"

#include <QString>

#include <optional>

namespace kelvra {

struct KelvraRegionItem {
    // The id of the server profile the item was made from.
    QString id;
    QString countryCode;
    QString countryName;
    std::optional<QString> flagEmoji;
    QString vlessUri;
    QString profileId;
    std::optional<QString> probeHost;
    std::optional<qint64> probePort;
    std::optional<QString> probeServerName;

    // Updated in place by the region manager.
    KelvraConnectionQuality quality = KelvraConnectionQuality::checking;
    std::optional<qint64> latencyMs;
    std::optional<QString> latencyDiagnosticStatus;
    std::optional<double> serverLoadMbps;
    std::optional<QString> serverLoadLevel;
    bool available = false;

    bool operator==(const KelvraRegionItem&) const = default;
};

} // namespace kelvra
