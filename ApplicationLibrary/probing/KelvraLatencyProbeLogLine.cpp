/*
 * Turns the outcomes of latency measurements into records for the diagnostics journal, without
 * writing them itself. Three of the builders start from fromRequest, which copies the identity of
 * the request, and then add their own facts. urlTest has no request and takes that identity from
 * the latency record, the profile and the parsed link instead. No state is kept between calls: a
 * record depends on the arguments and, for an early failure, on the uptime clock.
 */
#include "ApplicationLibrary/probing/KelvraLatencyProbeLogLine.h"

#include "Library/engine/ZovavuURLTest.h"

namespace kelvra::KelvraLatencyProbeLogLine {
namespace {

// Fields not set here keep the record's defaults until the calling builder, or the caller of
// inAppProbe, fills them in.
KelvraDiagnosticsLogger::LatencyProbeRecord fromRequest(const KelvraLatencyProbeRequest& request)
{
    KelvraDiagnosticsLogger::LatencyProbeRecord record;
    record.regionID = request.regionID;
    record.regionName = request.regionName;
    record.requestedHost = request.host;
    record.requestedPort = request.port;
    record.probeBatchID = request.batchID;
    record.probeID = request.probeID;
    record.measurementGeneration = request.measurementGeneration;
    return record;
}

QString hostAndPort(const KelvraLatencyProbeRequest& request) { return request.host + QLatin1Char(':') + QString::number(request.port); }

} // namespace

KelvraDiagnosticsLogger::LatencyProbeRecord earlyFailure(const KelvraLatencyProbeRequest& request, const QString& owner,
    const QString& vpn, const QString& reason)
{
    KelvraDiagnosticsLogger::LatencyProbeRecord record = fromRequest(request);
    record.actualRemote = QStringLiteral("none");
    record.probeOwner = owner;
    record.interfaceType = QStringLiteral("none");
    record.interfaceName = QStringLiteral("none");
    record.vpn = vpn;
    record.pathInterfaceType = QStringLiteral("unknown");
    record.pathInterfaceName = QStringLiteral("unknown");
    record.pathVpn = QStringLiteral("unknown");
    // The clock is read once and the value reused as the end, so the line shows a length of
    // exactly zero.
    record.startNs = quint64(ZovavuUptimeNanoseconds());
    record.endNs = record.startNs;
    record.success = false;
    record.reason = reason;
    return record;
}

KelvraDiagnosticsLogger::LatencyProbeRecord extensionAnswer(const KelvraLatencyProbeRequest& request,
    const KelvraLatencyProbeResponse& response, bool success, const QString& reason)
{
    KelvraDiagnosticsLogger::LatencyProbeRecord record = fromRequest(request);
    record.resolvedIPs = response.resolvedAddresses;
    record.actualRemote = response.actualRemote.value_or(hostAndPort(request));
    record.localEndpoint = response.localEndpoint;
    record.probeOwner = QStringLiteral("extension");
    record.interfaceType = QStringLiteral("none");
    record.interfaceName = QStringLiteral("none");
    record.vpn = QStringLiteral("on");
    record.pathInterfaceType = response.pathInterfaceType;
    record.pathInterfaceName = response.pathInterfaceName;
    record.pathVpn = response.pathUsesVPN ? QStringLiteral("on") : QStringLiteral("off");
    record.startNs = response.startNs;
    record.connectionStartNs = response.connectionStartNs;
    // The first end time present wins, and the start stands in when there is none. With a start of
    // 100, no endNs and an alternative of 250 the end is 250; without the alternative it is 100, a
    // length of zero.
    record.endNs = response.endNs.value_or(response.alternativeEndNs.value_or(response.startNs));
    QStringList events;
    // Events keep the order of the answer: a at 100 and b at 250 become a@100,b@250, and no events
    // give an empty text.
    for (const auto& [name, time] : response.stateEvents) {
        events.append(name + QLatin1Char('@') + QString::number(time));
    }
    record.stateEvents = events.join(QLatin1Char(','));
    // Copied whatever the verdict, so a refused answer can still show milliseconds in its line.
    // Success is told by the success field, not by the presence of a time.
    record.measuredMs = response.latencyMs;
    record.success = success;
    record.reason = reason;
    return record;
}

KelvraDiagnosticsLogger::LatencyProbeRecord inAppProbe(const KelvraLatencyProbeRequest& request)
{
    KelvraDiagnosticsLogger::LatencyProbeRecord record = fromRequest(request);
    record.probeOwner = QStringLiteral("app");
    return record;
}

KelvraDiagnosticsLogger::LatencyProbeRecord urlTest(const KelvraProfileLatency& latency, const KelvraServerProfile& profile,
    const ParsedVlessUri& parsed, quint64 startNs, quint64 endNs)
{
    const QString unknown = QStringLiteral("unknown");
    KelvraDiagnosticsLogger::LatencyProbeRecord record;
    record.regionID = latency.profileId;
    record.regionName = profile.baseCountryName();
    record.requestedHost = parsed.host;
    // The host is listed as the link gives it, with no lookup here, so this entry can be a name as
    // well as an address.
    record.resolvedIPs = QStringList { parsed.host };
    record.requestedPort = parsed.port;
    record.actualRemote = parsed.host + QLatin1Char(':') + QString::number(parsed.port);
    record.localEndpoint = unknown;
    record.probeOwner = QStringLiteral("zovavu-urltest");
    record.interfaceType = unknown;
    record.interfaceName = unknown;
    record.vpn = QStringLiteral("isolated_temp_core");
    record.pathInterfaceType = unknown;
    record.pathInterfaceName = unknown;
    record.pathVpn = QStringLiteral("false");
    record.probeBatchID = latency.batchID;
    record.probeID = latency.probeID;
    record.measurementGeneration = latency.measurementGeneration;
    record.startNs = startNs;
    record.endNs = endNs;
    record.measuredMs = latency.result.latencyMs;
    // Success follows from the presence of milliseconds, which keeps it in step with measuredMs
    // above.
    record.success = latency.result.latencyMs.has_value();
    record.reason = textOf(latency.result.diagnosticStatus).value_or(QStringLiteral("urltest_unknown"));
    return record;
}

} // namespace kelvra::KelvraLatencyProbeLogLine
