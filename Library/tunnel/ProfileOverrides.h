#pragma once
// The overrides kelvra-system applies to the engine profile it runs, as stored in the shared
// preferences, each as a rewrite of a tun inbound:
//  - excludeDefaultRoute: 0.0.0.0/31 and ::/127 join its route_exclude_address, so the
//    engine's routes cover everything but the default route itself.
//  - autoRouteUseSubRangesByDefault: an inbound with auto_route gets the default route as its
//    two halves in route_address (0.0.0.0/1 and 128.0.0.0/1, ::/1 and 8000::/1), for each
//    address family that the profile gives no route_address or route_exclude_address of
//    its own.
//  - excludeAPNsRoute is for Apple's push-notification service and changes nothing here.

#include <QJsonObject>
#include <QString>

namespace kelvra {

struct ProfileOverrides {
    bool excludeDefaultRoute = false;
    bool autoRouteUseSubRangesByDefault = false;
    bool excludeAPNsRoute = false;

    // The stored values (blocking SQLite reads).
    static ProfileOverrides stored();

    // The sub-ranges, judged on the profile's own routes: run before any other rewrite
    // adds routes. True when the inbound changed.
    bool applySubRanges(QJsonObject& inbound) const;
    // The default-route exclusion. True when the inbound changed.
    bool applyExclusions(QJsonObject& inbound) const;
    // One log line's worth: "excludeDefaultRoute=true autoRouteUseSubRangesByDefault=false ...".
    QString describe() const;

    bool operator==(const ProfileOverrides&) const = default;
};

} // namespace kelvra
