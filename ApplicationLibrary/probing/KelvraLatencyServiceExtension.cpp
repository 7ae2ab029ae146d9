// The latency probe through the running tunnel host: asking it, and reading its answer.

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/probing/KelvraLatencyProbeLogLine.h"
#include "ApplicationLibrary/probing/KelvraLatencyService.h"
#include "Library/core/Error.h"

#include <QPointer>

namespace kelvra::KelvraLatencyService {
namespace {

void logProbe(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("latency-probe"), message); }

// Put into the messages of the exchange so that the steps of one probe can be picked out of the
// journal.
QString regionAndProbe(const KelvraLatencyProbeRequest& request)
{
    return QStringLiteral("region=") + request.regionID + QStringLiteral(" probe=") + request.probeID;
}

// All three texts must match. The region is not compared, so it cannot tell answers apart.
bool belongsTo(const KelvraLatencyProbeResponse& response, const KelvraLatencyProbeRequest& request)
{
    return response.batchID == request.batchID && response.probeID == request.probeID
        && response.measurementGeneration == request.measurementGeneration;
}

} // namespace

QCoro::Task<ExtensionProbeState> requestExtensionProbe(KelvraLatencyProbeRequest request, TunnelControl& tunnel)
{
    // The tunnel object may be destroyed while this coroutine is suspended. QPointer then turns
    // null, which is why it is tested again after a wait before the next use.
    const QPointer<TunnelControl> door(&tunnel);
    // The intent is read for the message alone; the decision below rests on the loaded
    // configuration and the status.
    const std::optional<KelvraTunnelIntent> intent = door->intent();
    const bool intentRunning = intent && intent->wantsRunning;
    logProbe(QStringLiteral("provider_lookup_begin ") + regionAndProbe(request) + QStringLiteral(" intent_running=")
        + (intentRunning ? QStringLiteral("true") : QStringLiteral("false")));

    bool installed = false;
    try {
        installed = co_await door->load();
    } catch (...) {
        logProbe(QStringLiteral("provider_lookup_failed ") + regionAndProbe(request) + QStringLiteral(" category=")
            + describeError(std::current_exception()));
        // A configuration that fails to load counts as inactive, not failed, so measureEndpoint
        // goes on to the application's own probe.
        co_return ExtensionProbeState::inactive();
    }
    if (!installed || !door) {
        logProbe(QStringLiteral("provider_manager_found=false ") + regionAndProbe(request));
        co_return ExtensionProbeState::inactive();
    }
    logProbe(QStringLiteral("provider_manager_found=true ") + regionAndProbe(request));

    // The status is read after this refresh, so the decision does not rest on a value from before
    // the load.
    co_await door->refreshStatus();
    if (!door) {
        co_return ExtensionProbeState::inactive();
    }
    const TunnelStatus status = door->status();
    logProbe(QStringLiteral("provider_status=") + QString::number(rawValue(status)) + QLatin1Char(' ') + regionAndProbe(request));
    if (status != TunnelStatus::connected) {
        co_return ExtensionProbeState::inactive();
    }

    logProbe(QStringLiteral("probe_send_begin ") + regionAndProbe(request));
    try {
        // Once the request is sent there is no way back to inactive: an exception ends as failed,
        // and measureEndpoint makes no second attempt. The tunnel object is not used after this
        // wait, so it needs no further test.
        co_return ExtensionProbeState::answered(co_await door->requestLatencyProbe(request));
    } catch (...) {
        logProbe(QStringLiteral("probe_send_failed ") + regionAndProbe(request) + QStringLiteral(" category=")
            + describeError(std::current_exception()));
    }
    co_return ExtensionProbeState::failed();
}

KelvraLatencyResult readProbeResponse(const KelvraLatencyProbeResponse& response, const KelvraLatencyProbeRequest& request)
{
    // This comes before anything is read as a measurement; otherwise the milliseconds of one probe
    // could be credited to another.
    if (!belongsTo(response, request)) {
        const QString mismatch = QStringLiteral("probe_correlation_mismatch");
        KelvraDiagnosticsLogger::logLatencyProbe(KelvraLatencyProbeLogLine::extensionAnswer(request, response, false, mismatch));
        return KelvraLatencyResult::unavailable(QStringLiteral("TCP connect failed"), mismatch);
    }
    const QString reason = response.succeeded ? QStringLiteral("tcp_handshake")
                                              : response.reason.value_or(QStringLiteral("extension_probe_failed"));
    KelvraDiagnosticsLogger::logLatencyProbe(KelvraLatencyProbeLogLine::extensionAnswer(request, response, response.succeeded, reason));
    // All three conditions are needed. A success of 40 ms over a VPN path gives no latency,
    // because that time includes the way through the tunnel instead of the direct way to the
    // server.
    if (response.succeeded && !response.pathUsesVPN && response.latencyMs) {
        return KelvraLatencyResult::fromTcpHandshake(*response.latencyMs);
    }
    return KelvraLatencyResult::unavailable(QStringLiteral("Latency response failed"), response.reason.value_or(reason));
}

} // namespace kelvra::KelvraLatencyService
