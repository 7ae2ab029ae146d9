#pragma once
// The region manager's own failures. An account whose profile list is empty fails in the
// profile domain ("KelvraProfiles", 1), as the region load has always reported it; a region
// that cannot be connected, and a pick whose tunnel did not come back, in "KelvraRegion".

#include "Library/core/DomainError.h"

namespace kelvra {

class KelvraRegionError : public DomainError {
public:
    static KelvraRegionError regionUnavailable() { return { QStringLiteral("KelvraRegion"), 1, QStringLiteral("Region unavailable") }; }
    // The running tunnel did not come back after the switch to the picked region.
    static KelvraRegionError reconnectFailed() { return { QStringLiteral("KelvraRegion"), 2, QStringLiteral("Region reconnect failed") }; }
    static KelvraRegionError subscriptionProfilesEmpty()
    {
        return { QStringLiteral("KelvraProfiles"), 1, QStringLiteral("Subscription profiles are empty") };
    }

private:
    KelvraRegionError(QString domain, int code, QString description) : DomainError(std::move(domain), code, std::move(description)) {}
};

} // namespace kelvra
