#pragma once
// The overrides kelvra-system applies to the engine profile it runs, as stored in the shared
// preferences. Only excludeDefaultRoute changes a configuration on Linux: each tun inbound
// gets 0.0.0.0/31 and ::/127 in its route_exclude_address, so no default route is taken
// over. The other two are Apple-only and are kept and logged, nothing more.

#include <QString>

namespace kelvra {

struct ProfileOverrides {
    bool excludeDefaultRoute = false;
    bool autoRouteUseSubRangesByDefault = false;
    bool excludeAPNsRoute = false;

    // The stored values (blocking SQLite reads).
    static ProfileOverrides stored();

    // `configuration` with the overrides applied. A text that is not a JSON object is left
    // as it is, so the engine's own check reports it; an unchanged configuration keeps its
    // exact text.
    QString applyTo(const QString& configuration) const;
    // One log line's worth: "excludeDefaultRoute=true autoRouteUseSubRangesByDefault=false ...".
    QString describe() const;

    bool operator==(const ProfileOverrides&) const = default;
};

} // namespace kelvra
