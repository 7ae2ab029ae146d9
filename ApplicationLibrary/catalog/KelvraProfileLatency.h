#pragma once
// A latency result tagged with the server profile and the measurement pass it belongs to.

#include "ApplicationLibrary/catalog/KelvraLatencyResult.h"

#include <QString>

namespace kelvra {

struct KelvraProfileLatency {
    QString profileId;
    KelvraLatencyResult result;
    QString batchID;
    QString probeID;
    // The region manager drops a result whose batch or generation is no longer current.
    QString measurementGeneration;

    bool operator==(const KelvraProfileLatency&) const = default;
};

} // namespace kelvra
