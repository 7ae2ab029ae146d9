/*
 * Builds the support report as a fixed sequence of labelled lines. The tunnel status is translated
 * by three small mappings, the region supplies latency and endpoint, and the rest comes from the
 * diagnostics state, stored preferences, the routing table and the product's profile. A value that
 * cannot be determined becomes "Unknown" in its line, so the report keeps its shape whatever is
 * absent.
 */
#include "ApplicationLibrary/regions/KelvraConnectionDiagnostics.h"

#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/probing/KelvraLatencyService.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/network/LowPowerMode.h"
#include "Library/network/PhysicalInterfaces.h"
#include "Library/storage/SharedPreferences.h"

#include <QFile>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace kelvra::KelvraConnectionDiagnostics {
namespace {

const QString kUnknown = QStringLiteral("Unknown");

QString connectionStatus(std::optional<TunnelStatus> status)
{
    if (!status) {
        return kUnknown;
    }
    // There is no default label, so a compiler that checks switches over enums can point out a
    // newly added status. The return after the switch covers a value outside the enumerators.
    switch (*status) {
    case TunnelStatus::invalid: return QStringLiteral("Invalid");
    case TunnelStatus::disconnected: return QStringLiteral("Disconnected");
    case TunnelStatus::connecting: return QStringLiteral("Connecting");
    // A tunnel that is re-establishing itself is reported as connected, and the core and interface
    // lines treat it the same way.
    case TunnelStatus::connected:
    case TunnelStatus::reasserting: return QStringLiteral("Connected");
    case TunnelStatus::disconnecting: return QStringLiteral("Disconnecting");
    }
    return kUnknown;
}

QString coreStatus(std::optional<TunnelStatus> status)
{
    if (!status) {
        return kUnknown;
    }
    switch (*status) {
    // Invalid and disconnected merge into "Stopped" here, while the connection line keeps them
    // apart.
    case TunnelStatus::invalid:
    case TunnelStatus::disconnected: return QStringLiteral("Stopped");
    case TunnelStatus::connecting: return QStringLiteral("Starting");
    case TunnelStatus::connected:
    case TunnelStatus::reasserting: return QStringLiteral("Running");
    case TunnelStatus::disconnecting: return QStringLiteral("Stopping");
    }
    return kUnknown;
}

QString connectionInterface(std::optional<TunnelStatus> status)
{
    // An empty optional equals no status, so an absent status falls through to "Unknown" without a
    // test of its own.
    if (status == TunnelStatus::connecting) {
        return QStringLiteral("Establishing");
    }
    if (status == TunnelStatus::connected || status == TunnelStatus::reasserting) {
        // The engine's tunnel interface on Linux.
        return QStringLiteral("tun");
    }
    return kUnknown;
}

// The default route of the routing table stands for "the internet is reachable".
QString defaultRouteReachable()
{
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly)) {
        return kUnknown;
    }
    // The result is "yes" or "Unknown", never "no": finding no default route is reported like a
    // table that could not be opened. At most 64 * 1024 = 65536 bytes are read, so a route listed
    // beyond that is not seen.
    return PhysicalInterfaces::defaultRouteInterfaces(routes.read(64 * 1024), {}).isEmpty() ? kUnknown : QStringLiteral("yes");
}

// The desktop's power-saving profile stands for low-power mode.
QString batterySaver()
{
    return LowPowerMode::isEnabled() ? QStringLiteral("on") : QStringLiteral("off");
}

QString alwaysOnMode()
{
    const bool alwaysOn = SharedPreferences::alwaysOn.get();
    const bool onDemand = SharedPreferences::onDemandEnabled.get();
    const bool enforceRoutes = SharedPreferences::enforceRoutes.get();
    // Always-on outranks on-demand, and enforced routes count only together with always-on. With
    // always-on off, on-demand on and enforced routes on, the result is "on-demand".
    if (alwaysOn) {
        return enforceRoutes ? QStringLiteral("on / lockdown") : QStringLiteral("on");
    }
    return onDemand ? QStringLiteral("on-demand") : QStringLiteral("off");
}

} // namespace

// Each step that finds nothing usable returns absent, which the report prints as "Unknown". A
// profile with {"route": {"final": "proxy"}} gives "proxy", while {"route": []} gives absent
// because the route is not an object.
std::optional<QString> preparedFinalOutbound()
{
    try {
        // The product's own profile only: a user's remote or iCloud profile may carry the
        // same name.
        const std::optional<Profile> profile = KelvraProfileImporter::blocking::productProfile();
        if (!profile) {
            return std::nullopt;
        }
        const QByteArray text = profile->read().toUtf8();
        // Malformed text makes `parse` throw an exception derived from `std::exception`, so the
        // handler below turns it into an absent result.
        const nlohmann::json configuration = nlohmann::json::parse(text.begin(), text.end());
        // `find` returns the end iterator when the top level is not an object, so that case needs
        // no check of its own.
        const auto route = configuration.find("route");
        if (route == configuration.end() || !route->is_object()) {
            return std::nullopt;
        }
        const auto finalOutbound = route->find("final");
        // The type is tested before `get`, which would throw for a number or null. An empty name
        // counts as none.
        if (finalOutbound == route->end() || !finalOutbound->is_string() || finalOutbound->get<std::string>().empty()) {
            return std::nullopt;
        }
        return QString::fromStdString(finalOutbound->get<std::string>());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString report(const KelvraRegionManager& regions, const KelvraDiagnosticsState& state, std::optional<TunnelStatus> status)
{
    // Only the selected region is taken from the manager, so the other overload can be used
    // without one.
    return report(regions.selectedRegion(), state, status);
}

QString report(const std::optional<KelvraRegionItem>& region, const KelvraDiagnosticsState& state, std::optional<TunnelStatus> status)
{
    QString latency = kUnknown;
    QString endpoint = kUnknown;
    if (region) {
        // A negative latency is treated like an absent one, while 0 is printed as "0 ms".
        if (region->latencyMs && *region->latencyMs >= 0) {
            latency = QString::number(*region->latencyMs) + QStringLiteral(" ms");
        }
        if (const auto found = KelvraLatencyService::endpoint(region->server.vlessUri)) {
            // An IPv6 host keeps its brackets, or where it ends and the port begins is lost.
            const bool ipv6 = found->host.contains(QLatin1Char(':'));
            // A colon in the host is what marks IPv6, since host names and IPv4 addresses contain
            // none. Host 2001:db8::1 with port 443 becomes [2001:db8::1]:443, and example.com
            // becomes example.com:443.
            endpoint = (ipv6 ? QLatin1Char('[') + found->host + QLatin1Char(']') : found->host) + QLatin1Char(':') + QString::number(found->port);
        }
    }
    const QString reachable = defaultRouteReachable();
    // The order here is the order in the report, and the header promises 26 lines, so adding or
    // dropping one means changing that count too. Entries without a variable part are constants
    // and do not follow the current settings.
    const QStringList lines {
        QStringLiteral("Connection diagnostics"),
        QStringLiteral("Connection status: ") + connectionStatus(status),
        QStringLiteral("Core status: ") + coreStatus(status),
        QStringLiteral("Connection interface: ") + connectionInterface(status),
        QStringLiteral("Selected region: ") + (region ? region->countryName : kUnknown),
        QStringLiteral("Selected latency: ") + latency,
        QStringLiteral("Server endpoint: ") + endpoint,
        QStringLiteral("App filter mode: Unknown"),
        QStringLiteral("Protected apps count: Unknown"),
        QStringLiteral("Current network: Unknown"),
        QStringLiteral("IPv4 available: ") + reachable,
        QStringLiteral("IPv6 available: ") + reachable,
        QStringLiteral("DNS mode: HTTPS (DoH)"),
        QStringLiteral("DNS server: 1.1.1.1"),
        QStringLiteral("UDP 443: blocked"),
        QStringLiteral("Route final outbound: ") + preparedFinalOutbound().value_or(kUnknown),
        QStringLiteral("Traffic: ") + state.trafficSummary(),
        QStringLiteral("Last connect error: ") + KelvraDiagnosticsState::displayValue(state.lastConnectError),
        QStringLiteral("Last disconnect reason: ") + KelvraDiagnosticsState::displayValue(state.lastDisconnectReason),
        QStringLiteral("Last profile import error: ") + KelvraDiagnosticsState::displayValue(state.lastProfileImportError),
        QStringLiteral("Last DNS error: ") + KelvraDiagnosticsState::displayValue(state.lastDnsError),
        QStringLiteral("Last latency error: ") + KelvraDiagnosticsState::displayValue(state.lastLatencyError),
        QStringLiteral("Battery saver: ") + batterySaver(),
        QStringLiteral("Data saver: Unknown"),
        QStringLiteral("Always-on connection / lockdown: ") + alwaysOnMode(),
        QStringLiteral("System connection permission granted: Unknown"),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace kelvra::KelvraConnectionDiagnostics
