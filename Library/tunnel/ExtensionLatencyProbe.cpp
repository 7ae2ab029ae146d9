/*
 * Checks a probe request, runs a TCP handshake for it and hands the outcome to done. measure first
 * prepares a response carrying the request's ids. A bad endpoint is answered with it at once, so
 * done can run before measure returns; otherwise the handshake's callback copies it and adds
 * times, addresses and the interface used.
 */
#include "Library/tunnel/ExtensionLatencyProbe.h"

#include "Library/engine/ZovavuURLTest.h"
#include "Library/network/PhysicalInterfaces.h"

namespace kelvra::ExtensionLatencyProbe {
namespace {

// The interface that carries a local address, and its kind as the application names it.
QPair<QString, QString> interfaceOf(const QString& localAddress)
{
    const std::optional<QString> name = PhysicalInterfaces::interfaceHolding(localAddress);
    if (!name) {
        return { QStringLiteral("unknown"), QStringLiteral("unknown") };
    }
    // The kind comes first and the name second, the order in which measure unpacks the pair.
    return { PhysicalInterfaces::typeName(PhysicalInterfaces::classify(*name)), *name };
}

} // namespace

void measure(const KelvraLatencyProbeRequest& request, std::function<void(const KelvraLatencyProbeResponse&)> done)
{
    KelvraLatencyProbeResponse invalid;
    invalid.batchID = request.batchID;
    invalid.probeID = request.probeID;
    invalid.measurementGeneration = request.measurementGeneration;
    if (request.host.isEmpty() || request.port < 1 || request.port > 65535) {
        // No handshake took place, so start and end are the same instant.
        invalid.startNs = quint64(ZovavuUptimeNanoseconds());
        invalid.endNs = invalid.startNs;
        invalid.pathInterfaceType = QStringLiteral("unknown");
        invalid.pathInterfaceName = QStringLiteral("unknown");
        invalid.reason = QStringLiteral("invalid_endpoint");
        done(invalid);
        return;
    }
    ZovavuHandshakeRequest handshake;
    handshake.host = request.host;
    handshake.port = quint16(request.port);
    // A request for 0 ms becomes 1, and one for 5000 becomes 2000.
    handshake.timeout = std::chrono::milliseconds(std::clamp<qint64>(request.timeoutMs, 1, 2000));
    // The lambda holds its own copies, because measure's locals may be gone when the result
    // arrives.
    ZovavuTCPHandshake(handshake, [request, invalid, done = std::move(done)](const ZovavuHandshakeResult& result) {
        KelvraLatencyProbeResponse response = invalid;
        response.startNs = quint64(result.startNs);
        // Without a positive connection start the field stays as the prepared response had it.
        if (result.connectionStartNs > 0) {
            response.connectionStartNs = quint64(result.connectionStartNs);
        }
        response.endNs = quint64(result.endNs);
        for (const auto& [state, time] : result.stateEvents) {
            response.stateEvents.append({ state, quint64(time) });
        }
        response.resolvedAddresses = result.resolvedAddresses;
        if (!result.remoteEndpoint.isEmpty()) {
            response.actualRemote = result.remoteEndpoint;
        }
        if (!result.localEndpoint.isEmpty()) {
            response.localEndpoint = result.localEndpoint;
        }
        // The lookup takes an address alone, so only the host part of the local endpoint is passed
        // on.
        const auto [type, name] = interfaceOf(result.localEndpoint.isEmpty() ? QString() : ZovavuEndpointHost(result.localEndpoint));
        response.pathInterfaceType = type;
        response.pathInterfaceName = name;
        // The unknown kind is ruled out first, so the placeholder name is not tested as if it were
        // an interface.
        response.pathUsesVPN = type != QLatin1String("unknown") && PhysicalInterfaces::isTunnel(name);
        // Success means exactly that a delay was measured; the reason is passed on either way.
        response.succeeded = result.delayMs.has_value();
        response.latencyMs = result.delayMs;
        response.reason = result.reason;
        done(response);
    });
}

} // namespace kelvra::ExtensionLatencyProbe
