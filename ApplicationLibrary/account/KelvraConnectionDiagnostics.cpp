/*
 * Builds the support report from the status code handed in and from values read during the call:
 * the selected region through the installed hooks, the routing table, the power profile over
 * D-Bus, the shared preferences, the stored engine profile and the recorded diagnostics state. One
 * status code feeds three lines through separate mappings. Helpers that ask the system or the
 * profile turn a failed read into a fallback, so an unavailable source costs its line the value
 * and not the whole report.
 */
#include "ApplicationLibrary/account/KelvraConnectionDiagnostics.h"

#include "ApplicationLibrary/account/KelvraAccountHooks.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/profiles/ProfileContentFile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace kelvra::KelvraConnectionDiagnostics {
namespace {

const QString kUnknown = QStringLiteral("Unknown");

// An absent status becomes -1, which matches no case, and so shares the Unknown text with codes
// outside 0 to 5. Code 4, reasserting, is shown like 3.
QString connectionStatus(std::optional<int> status)
{
    switch (status.value_or(-1)) {
    case 0: return QStringLiteral("Invalid");
    case 1: return QStringLiteral("Disconnected");
    case 2: return QStringLiteral("Connecting");
    case 3:
    case 4: return QStringLiteral("Connected");
    case 5: return QStringLiteral("Disconnecting");
    default: return kUnknown;
    }
}

// Coarser than connectionStatus at the low end: codes 0 and 1 both read Stopped. Status 1 thus
// gives "Disconnected" and "Stopped", status 4 "Connected" and "Running".
QString coreStatus(std::optional<int> status)
{
    switch (status.value_or(-1)) {
    case 0:
    case 1: return QStringLiteral("Stopped");
    case 2: return QStringLiteral("Starting");
    case 3:
    case 4: return QStringLiteral("Running");
    case 5: return QStringLiteral("Stopping");
    default: return kUnknown;
    }
}

// An interface is named for codes 2 to 4 alone; invalid, disconnected and disconnecting end as
// Unknown, just like an absent status.
QString connectionInterface(std::optional<int> status)
{
    switch (status.value_or(-1)) {
    case 2: return QStringLiteral("Establishing");
    case 3:
    case 4: return QStringLiteral("utun");
    default: return kUnknown;
    }
}

// The default route of the routing table stands for "the internet is reachable".
QString defaultRouteReachable()
{
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly)) {
        return kUnknown;
    }
    constexpr uint routeUp = 0x0001;
    routes.readLine(); // header
    while (!routes.atEnd()) {
        // The columns are separated by tabs and padding. simplified() folds these into single
        // spaces, so that the split gives one field per column: the destination is field 1, the
        // flags are field 3.
        const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
        if (fields.size() < 4) {
            continue;
        }
        bool ok = false;
        const uint flags = fields[3].toUInt(&ok, 16);
        // The flags are hexadecimal text. A default route with flags "0003" matches, since 3 & 1
        // is 1; one with "0002" lacks the up bit and is passed over.
        if (fields[1] == "00000000" && ok && (flags & routeUp)) {
            return QStringLiteral("yes");
        }
    }
    // The answer is "yes" or Unknown, never "no": a table without a matching route is reported
    // like one that cannot be opened.
    return kUnknown;
}

// The desktop's power profile ("power-saver" is the low-power mode); off when no power
// profile service answers.
QString batterySaver()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return QStringLiteral("off");
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("net.hadess.PowerProfiles"),
        QStringLiteral("/net/hadess/PowerProfiles"), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("net.hadess.PowerProfiles") << QStringLiteral("ActiveProfile");
    // Blocks the calling thread for up to 500 ms. A missing service or a time-out comes back as an
    // error message and not as an exception, hence the check of the type before the arguments are
    // used.
    const QDBusMessage answer = bus.call(call, QDBus::Block, 500);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        return QStringLiteral("off");
    }
    // Properties.Get wraps the value in a D-Bus variant, so it has to be unwrapped before it can
    // be read as text. Any other profile, "balanced" for example, counts as off.
    const QString profile = answer.arguments().first().value<QDBusVariant>().variant().toString();
    return profile == QLatin1String("power-saver") ? QStringLiteral("on") : QStringLiteral("off");
}

// Always-on outranks on-demand: with both set the answer is "on". Enforced routes show up only
// together with always-on; without it they change nothing in the text.
QString alwaysOnMode()
{
    const bool alwaysOn = SharedPreferences::alwaysOn.get();
    const bool onDemand = SharedPreferences::onDemandEnabled.get();
    const bool enforceRoutes = SharedPreferences::enforceRoutes.get();
    if (alwaysOn) {
        return enforceRoutes ? QStringLiteral("on / lockdown") : QStringLiteral("on");
    }
    return onDemand ? QStringLiteral("on-demand") : QStringLiteral("off");
}

} // namespace

// Whatever standard exception is thrown on the way, from listing the profiles to parsing the JSON,
// ends as an absent value, which report() shows as Unknown.
std::optional<QString> preparedFinalOutbound()
{
    try {
        // The product's own profile only: a user's remote or iCloud profile may carry the
        // same name.
        std::optional<Profile> profile;
        for (const Profile& candidate : ProfileManager::blocking::list()) {
            // The name alone is not enough; the content check must pass as well. The first profile
            // that meets both is used.
            if (candidate.name == KelvraUiConfig::defaultProfileName && ProfileContentFile::holdsOwnContent(candidate)) {
                profile = candidate;
                break;
            }
        }
        if (!profile) {
            return std::nullopt;
        }
        const QByteArray text = profile->read().toUtf8();
        const nlohmann::json configuration = nlohmann::json::parse(text.begin(), text.end());
        // find() on a JSON value that is not an object gives end(), so a top-level array leaves
        // here without an exception. The is_object() check does the same for a "route" of another
        // type.
        const auto route = configuration.find("route");
        if (route == configuration.end() || !route->is_object()) {
            return std::nullopt;
        }
        const auto finalOutbound = route->find("final");
        // The order matters: get<std::string>() throws for a value that is not a string, so
        // is_string() has to come first. An empty name counts as none.
        if (finalOutbound == route->end() || !finalOutbound->is_string() || finalOutbound->get<std::string>().empty()) {
            return std::nullopt;
        }
        return QString::fromStdString(finalOutbound->get<std::string>());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString report(std::optional<int> status)
{
    const KelvraAccountHooks& hooks = KelvraAccountHooks::installed();
    const std::optional<KelvraReportRegion> region = hooks.selectedRegion();
    QString latency = kUnknown;
    QString endpoint = kUnknown;
    if (region) {
        // A negative latency counts as not measured: -1 leaves Unknown, while 0 gives "0 ms".
        if (region->latencyMs && *region->latencyMs >= 0) {
            latency = QString::number(*region->latencyMs) + QStringLiteral(" ms");
        }
        // Of the region's URI, host and port alone are put into the report, joined as "host:port".
        // If the hook finds no endpoint in it, the line stays Unknown.
        if (const auto found = hooks.endpointFromVlessUri(region->vlessUri)) {
            endpoint = found->host + QLatin1Char(':') + QString::number(found->port);
        }
    }
    const QString reachable = defaultRouteReachable();
    using State = KelvraDiagnosticsState;
    // A missing value is replaced by a fallback and its line is kept, so the layout is the same
    // for each report. Entries without an appended value, such as the DNS and UDP 443 lines, are
    // constant text: they do not follow the profile and must be edited here if that set-up
    // changes.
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
        QStringLiteral("Traffic: ") + State::trafficSummary(),
        QStringLiteral("Last connect error: ") + State::displayValue(State::lastConnectError),
        QStringLiteral("Last disconnect reason: ") + State::displayValue(State::lastDisconnectReason),
        QStringLiteral("Last profile import error: ") + State::displayValue(State::lastProfileImportError),
        QStringLiteral("Last DNS error: ") + State::displayValue(State::lastDnsError),
        QStringLiteral("Last latency error: ") + State::displayValue(State::lastLatencyError),
        QStringLiteral("Battery saver: ") + batterySaver(),
        QStringLiteral("Data saver: Unknown"),
        QStringLiteral("Always-on connection / lockdown: ") + alwaysOnMode(),
        QStringLiteral("System connection permission granted: Unknown"),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace kelvra::KelvraConnectionDiagnostics
