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

// What kelvra-system applied; state "coreReady" means the engine runs.
struct KelvraAppliedTunnel {
    QString regionID;
    QString regionName;
    QString countryCode;
    QString state;

    bool operator==(const KelvraAppliedTunnel&) const = default;
};

// Whether the user last asked for a running tunnel.
struct KelvraTunnelIntent {
    bool wantsRunning = false;
    QDateTime updatedAt;

    bool operator==(const KelvraTunnelIntent&) const = default;
};

} // namespace kelvra
