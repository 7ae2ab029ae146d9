#pragma once
// The records the application and kelvra-system exchange about the product's tunnel.

#include <QDateTime>
#include <QString>

namespace kelvra {

// What the application prepared for the tunnel: the engine profile of one region.
struct KelvraPreparedProfile {
    QString regionID;
    QString countryName;
    QString countryCode;
    QString ownerID;
    QString preparationID;       // a new UUID text for every publication
    QString configurationSHA256; // lower-case hex of the configuration text's UTF-8 bytes
    QString routingRevision;
    qint64 formatVersion = 1;
    bool reservedFlag = false;

    bool operator==(const KelvraPreparedProfile&) const = default;
};

// What kelvra-system applied; state "coreReady" means the engine runs. The region fields are
// set only while the engine runs the configuration the product prepared for that region;
// for any other engine profile they are empty, and `profileName` tells which one runs.
struct KelvraAppliedTunnel {
    QString regionID;
    QString regionName;
    QString countryCode;
    QString state;
    // The name of the engine profile the engine runs.
    QString profileName;

    // The engine runs the product's configuration for the region named here.
    bool runsRegion() const { return !regionID.isEmpty(); }

    bool operator==(const KelvraAppliedTunnel&) const = default;
};

// Whether the user last asked for a running tunnel.
struct KelvraTunnelIntent {
    bool wantsRunning = false;
    QDateTime updatedAt;

    bool operator==(const KelvraTunnelIntent&) const = default;
};

} // namespace kelvra
