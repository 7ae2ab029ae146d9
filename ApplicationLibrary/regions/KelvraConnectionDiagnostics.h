#pragma once
// The plain-English connection report for support: tunnel status, the selected region and
// its endpoint, reachability, the product's DNS and routing set-up, the traffic counters,
// the last events of KelvraDiagnosticsState, battery saver and the always-on settings.
// Never translated and never redacted. Main thread; blocks briefly on a few reads.

#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "Library/tunnel/TunnelStatus.h"

#include <QString>

#include <optional>

namespace kelvra {
class KelvraRegionManager;
}

namespace kelvra::KelvraConnectionDiagnostics {

// `status` is the tunnel's status, absent when none is known. 26 lines joined by "\n",
// none after the last.
QString report(const KelvraRegionManager& regions, const KelvraDiagnosticsState& state, std::optional<TunnelStatus> status);
// The same for a given selected region (its name, latency and the endpoint of its link).
QString report(const std::optional<KelvraRegionItem>& selectedRegion, const KelvraDiagnosticsState& state,
    std::optional<TunnelStatus> status);

// The "final" outbound of the route section of the product's engine profile, or absent
// when there is no such profile or it names none.
std::optional<QString> preparedFinalOutbound();

} // namespace kelvra::KelvraConnectionDiagnostics
