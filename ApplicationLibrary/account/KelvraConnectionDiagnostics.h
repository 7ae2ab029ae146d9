#pragma once
// The plain-English connection report for support: tunnel status, the selected region and
// its endpoint, reachability, the product's DNS and routing set-up, the traffic counters,
// the last events of KelvraDiagnosticsState, battery saver and the always-on settings.
// Never translated and never redacted. Main thread; blocks briefly on a few reads.

#include <QString>

#include <optional>

namespace kelvra::KelvraConnectionDiagnostics {

// `status` is the VPN status code (0 invalid, 1 disconnected, 2 connecting, 3 connected,
// 4 reasserting, 5 disconnecting) or absent. The selected region comes from the region
// manager through KelvraAccountHooks. 26 lines joined by "\n", none after the last.
QString report(std::optional<int> status);

// The "final" outbound of the route section of the product's engine profile, or absent
// when there is no such profile or it names none.
std::optional<QString> preparedFinalOutbound();

} // namespace kelvra::KelvraConnectionDiagnostics
