#pragma once
// One region as the user sees it: the server it shows, with the name and flag it is shown
// with and the measurement state the region manager keeps up to date.

#include "ApplicationLibrary/catalog/KelvraConnectionQuality.h"
#include "ApplicationLibrary/catalog/KelvraLatencyStatus.h"
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"

#include <QString>

#include <optional>

namespace kelvra {

struct KelvraRegionItem {
    // The server profile the item was made from; its id is the region's id.
    KelvraServerProfile server;

    // As shown: the country code (lower case) and name from the country catalog in the
    // interface language (numbered where a country repeats), and the country's flag.
    QString countryCode;
    QString countryName;
    std::optional<QString> flagEmoji;

    // Updated in place by the region manager.
    KelvraConnectionQuality quality = KelvraConnectionQuality::checking;
    std::optional<qint64> latencyMs;
    std::optional<KelvraLatencyStatus> latencyDiagnosticStatus;
    bool available = false;

    bool operator==(const KelvraRegionItem&) const = default;
};

} // namespace kelvra
