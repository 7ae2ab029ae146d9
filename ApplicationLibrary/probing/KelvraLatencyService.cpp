/*
 * Measures the TCP-handshake latency of one server, from its profile down to a result with a
 * status. measure finds the endpoint, in the link or else in the profile's probe fields, and hands
 * it to measureEndpoint, which checks it, asks the tunnel host and falls back to a handshake of
 * the application's own when that host is inactive. The outcome of each stage decides whether the
 * next one runs, so their order matters. Batches take another path and go straight to the isolated
 * profile probe.
 */
#include "ApplicationLibrary/probing/KelvraLatencyService.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/catalog/KelvraCountryCatalog.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "ApplicationLibrary/probing/KelvraLatencyProbeLogLine.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace kelvra::KelvraLatencyService {
namespace {

constexpr qint64 kProfileTimeoutMs = 2000;
// This time comes on top of the handshake's own: a measurement with 2000 ms may wait up to 500 ms
// for the interface and then still give the handshake its full 2000 ms.
constexpr qint64 kLookupLimitMs = 500;

// A line of a measurement that ends before any connection exists, and its result.
KelvraLatencyResult endedEarly(const KelvraLatencyProbeRequest& request, const char* owner, const char* vpn, const char* error,
    const char* status)
{
    // The status doubles as the reason in the journal line, so line and result can be matched; the
    // error text goes into the result alone.
    KelvraDiagnosticsLogger::logLatencyProbe(KelvraLatencyProbeLogLine::earlyFailure(
        request, QString::fromLatin1(owner), QString::fromLatin1(vpn), QString::fromLatin1(status)));
    return KelvraLatencyResult::unavailable(QString::fromLatin1(error), QString::fromLatin1(status));
}

// The endpoint of the profile's link, else its probe host and port.
std::optional<KelvraEndpoint> endpointOf(const KelvraServerProfile& profile)
{
    // A link that cannot be parsed or names a refused host counts as no link, and the probe fields
    // get their turn.
    if (auto fromLink = endpoint(profile.vlessUri)) {
        return fromLink;
    }
    // Only presence is checked here. A refused host or a port such as 0 passes and is turned down
    // by measureEndpoint, which then does write a line.
    if (profile.probeHost && !profile.probeHost->isEmpty() && profile.probePort) {
        return KelvraEndpoint { *profile.probeHost, *profile.probePort, profile.probeServerName };
    }
    return std::nullopt;
}

// The English country name of the profile, else what it calls itself.
QString regionNameOf(const KelvraServerProfile& profile)
{
    const QString displayName = profile.baseCountryName();
    if (const auto country = KelvraCountryCatalog::match(displayName, profile.countryCode.value_or(profile.id))) {
        return country->nameEn;
    }
    // Without a catalog match the display name is used, then the country code, and last the id.
    if (!displayName.isEmpty()) {
        return displayName;
    }
    return profile.countryCode.value_or(profile.id);
}

} // namespace

std::optional<KelvraEndpoint> endpoint(const QString& vlessURI)
{
    const QString trimmed = vlessURI.trimmed();
    // Lower case serves this comparison alone; the parser gets the text with its letters
    // unchanged.
    if (!trimmed.toLower().startsWith(QLatin1String("vless://"))) {
        return std::nullopt;
    }
    ParsedVlessUri parsed;
    try {
        parsed = KelvraVlessToRoziRudConverter::parse(trimmed);
    } catch (const KelvraVlessParseException&) {
        return std::nullopt;
    }
    if (isRejectedProbeHost(parsed.host)) {
        return std::nullopt;
    }
    // The port is passed on unchecked, and an empty server name becomes an absent one.
    return KelvraEndpoint { parsed.host, parsed.port, parsed.sni.isEmpty() ? std::nullopt : std::optional(parsed.sni) };
}

bool isRejectedProbeHost(const QString& host)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty()) {
        return true;
    }
    const QString lower = trimmed.toLower();
    if (lower == QLatin1String("localhost") || lower == QLatin1String("0.0.0.0")) {
        return true;
    }
    in_addr address {};
    // inet_pton answers 1 only for a dotted IPv4 address. Names and IPv6 literals therefore leave
    // here as accepted, without being resolved.
    if (::inet_pton(AF_INET, trimmed.toUtf8().constData(), &address) != 1) {
        return false;
    }
    // s_addr is in network byte order, so the first byte in memory is the first number of the
    // address on any machine.
    const auto* octets = reinterpret_cast<const unsigned char*>(&address.s_addr);
    const unsigned a = octets[0];
    const unsigned b = octets[1];
    // The 172 block covers second numbers 16 to 31: a = 172 with b = 20 is refused, with b = 32 it
    // is accepted.
    return a == 0 || a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

QCoro::Task<KelvraProfileLatency> measure(KelvraServerProfile profile, QString batchID, QString probeID,
    QString measurementGeneration, TunnelControl& tunnel)
{
    const std::optional<KelvraEndpoint> target = endpointOf(profile);
    if (!target) {
        const KelvraLatencyResult invalid
            = KelvraLatencyResult::unavailable(QStringLiteral("Invalid vless URI"), QStringLiteral("invalid_endpoint"));
        co_return KelvraProfileLatency { profile.id, invalid, batchID, probeID, measurementGeneration };
    }
    // The endpoint's server name is left behind, because a bare TCP handshake involves no TLS.
    const KelvraLatencyResult result = co_await measureEndpoint(target->host, target->port, kProfileTimeoutMs, profile.id,
        regionNameOf(profile), batchID, probeID, measurementGeneration, tunnel);
    co_return KelvraProfileLatency { profile.id, result, batchID, probeID, measurementGeneration };
}

QCoro::Task<KelvraLatencyResult> measureEndpoint(QString host, qint64 port, qint64 timeoutMs, QString regionID,
    QString regionName, QString batchID, QString probeID, QString measurementGeneration, TunnelControl& tunnel)
{
    // Built before the endpoint is checked, since the line of a refused endpoint needs it too. A
    // timeout of 0 becomes 1 ms here, and 5000 becomes 2000.
    const KelvraLatencyProbeRequest request { regionID, regionName, host, port,
        std::clamp<qint64>(timeoutMs, 1, maximumTimeoutMs), batchID, probeID, measurementGeneration };
    if (isRejectedProbeHost(host) || port < 1 || port > 65535) {
        co_return endedEarly(request, "app", "off", "Invalid endpoint host", "invalid_endpoint");
    }
    KelvraDiagnosticsLogger::log(QStringLiteral("latency-probe"),
        QStringLiteral("probe_requested region=") + regionID + QStringLiteral(" host=") + host + QStringLiteral(" port=")
            + QString::number(port) + QStringLiteral(" probe=") + probeID + QStringLiteral(" mode=tcp_handshake"));

    const ExtensionProbeState asked = co_await requestExtensionProbe(request, tunnel);
    switch (asked.kind()) {
    case ExtensionProbeState::Kind::response:
        co_return readProbeResponse(*asked.response(), request);
    case ExtensionProbeState::Kind::failed:
        // A connected host that fails to answer ends the measurement. Only the inactive state
        // leads on to the application's own probe.
        co_return endedEarly(request, "extension", "on", "VPN latency probe failed", "extension_probe_failed");
    case ExtensionProbeState::Kind::inactive:
        break;
    }
    // The lookup's limit follows the caller's timeout as given: none at all for 0.
    const std::optional<PhysicalInterface> interface = co_await activePhysicalInterface(std::min(kLookupLimitMs, timeoutMs));
    // A caller's timeout of 0 always ends here: the request carries 1 ms, but the lookup gets
    // min(500, 0) = 0 and finds nothing.
    if (!interface) {
        co_return endedEarly(request, "app", "off", "No physical network available", "no_physical_network");
    }
    // The text tells whether some tunnel interface was up at the lookup. Whether the connection
    // itself ran through one is judged after the handshake.
    co_return co_await measureHandshakeProbe(request, *interface, interface->vpnActive ? QStringLiteral("on") : QStringLiteral("off"));
}

QCoro::Task<KelvraEncryptedProfileProbe::ProbeResults> measureProfiles(QList<KelvraServerProfile> profiles, QString batchID,
    QString measurementGeneration, KelvraEncryptedProfileProbe::ResultCallback onResult)
{
    // No cancellation token is handed over, so a batch started through this function runs with the
    // default one.
    co_return co_await KelvraEncryptedProfileProbe::measureProfiles(
        std::move(profiles), std::move(batchID), std::move(measurementGeneration), std::move(onResult));
}

} // namespace kelvra::KelvraLatencyService
