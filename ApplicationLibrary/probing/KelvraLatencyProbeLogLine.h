#pragma once
// The values of the latency-probe line of the diagnostics journal, one builder per kind of
// outcome: the early failures (before any connection exists), a handshake probe of the
// application itself, an answer of the running tunnel host and a URL test of the isolated
// in-process engine. The line itself is written by KelvraDiagnosticsLogger::logLatencyProbe.
// Region, batch, probe and generation are always the request's, also when an answer
// carries other ones.

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/catalog/KelvraProfileLatency.h"
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "ApplicationLibrary/catalog/ParsedVlessUri.h"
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

// The request's part of the line of a handshake probe the application ran itself (owner
// "app"); the probe fills in what it saw.
KelvraDiagnosticsLogger::LatencyProbeRecord inAppProbe(const KelvraLatencyProbeRequest& request);

// The line of one URL-test record of the isolated in-process engine.
KelvraDiagnosticsLogger::LatencyProbeRecord urlTest(const KelvraProfileLatency& record, const KelvraServerProfile& profile,
    const ParsedVlessUri& parsed, quint64 startNs, quint64 endNs);

} // namespace kelvra::KelvraLatencyProbeLogLine
