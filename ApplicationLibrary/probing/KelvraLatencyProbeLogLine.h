#pragma once
// The values of the latency-probe line of the diagnostics journal for the outcomes that
// need no connection of their own: the early failures (before any connection exists) and
// an answer of the running tunnel host. The line itself is written by
// KelvraDiagnosticsLogger::logLatencyProbe. Region, batch, probe and generation are always
// the request's, also when an answer carries other ones.

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "Library/tunnel/KelvraLatencyProbe.h"

namespace kelvra::KelvraLatencyProbeLogLine {

// `owner` is "app" or "extension", `vpn` "on" or "off"; `reason` such as
// "invalid_endpoint", "extension_probe_failed" or "no_physical_network". Start and end are
// the time the record is made.
KelvraDiagnosticsLogger::LatencyProbeRecord earlyFailure(const KelvraLatencyProbeRequest& request, const QString& owner,
    const QString& vpn, const QString& reason);

// The line of an answer of the tunnel host, with the caller's verdict and reason.
KelvraDiagnosticsLogger::LatencyProbeRecord extensionAnswer(const KelvraLatencyProbeRequest& request,
    const KelvraLatencyProbeResponse& response, bool success, const QString& reason);

} // namespace kelvra::KelvraLatencyProbeLogLine
