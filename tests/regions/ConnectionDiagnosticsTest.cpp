// The connection report.

#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/regions/KelvraConnectionDiagnostics.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/FilePath.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// A link whose endpoint is de.example.net:443.
const QString kGermanLink = QStringLiteral("vless://0b7c1f3e-93c4-4d57-8f0b-6c8d9a1e2f30@de.example.net:443?security=reality"
                                           "&sni=www.example.com&pbk=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA#de");

// A region with just the fields the report tests vary; the others keep their defaults.
KelvraRegionItem selected(const QString& name, std::optional<qint64> latencyMs, const QString& link)
{
    KelvraRegionItem region;
    region.countryName = name;
    region.latencyMs = latencyMs;
    region.server.vlessUri = link;
    return region;
}

// The report cut into lines, so tests can address one by its position. Index 0 is the heading and
// 1 to 3 are the status lines, so a line added to or moved in the report shifts the indexes used
// throughout this file.
QStringList reportLines(std::optional<TunnelStatus> status, const std::optional<KelvraRegionItem>& region = std::nullopt,
    const KelvraDiagnosticsState& state = {})
{
    return KelvraConnectionDiagnostics::report(region, state, status).split(QLatin1Char('\n'));
}

// Stores a profile the report takes for the product's own. The id is reserved first because the
// content path is built from it, and the content is written before the profile is registered, so
// the entry does not point to a missing file.
void storeProductProfile(const QByteArray& content)
{
    QDir().mkpath(FilePath::sharedDirectory() + QStringLiteral("/configs"));
    const qint64 id = ProfileManager::blocking::nextID();
    Profile profile;
    profile.id = id;
    profile.name = QStringLiteral("Kelvra");
    profile.path = Profile::ownContentPath(id);
    AtomicFile::write(profile.contentPath(), content);
    ProfileManager::blocking::create(profile);
}

} // namespace

// Runs through the numeric statuses. No status and the number 9, which stands for none, must read
// the same, and 3 and 4 both read as connected. The interface is named just while connecting or
// connected.
TEST(ConnectionDiagnostics, StatusLines)
{
    struct Case {
        std::optional<int> status;
        const char* connection;
        const char* core;
        const char* interface;
    };
    const Case cases[] = {
        { std::nullopt, "Unknown", "Unknown", "Unknown" }, { 0, "Invalid", "Stopped", "Unknown" },
        { 1, "Disconnected", "Stopped", "Unknown" }, { 2, "Connecting", "Starting", "Establishing" },
        { 3, "Connected", "Running", "tun" }, { 4, "Connected", "Running", "tun" }, { 5, "Disconnecting", "Stopping", "Unknown" },
        { 9, "Unknown", "Unknown", "Unknown" },
    };
    for (const Case& c : cases) {
        // A number that is no status reads as none.
        const QStringList lines = reportLines(c.status ? tunnelStatus(*c.status) : std::nullopt);
        // Skips the heading and takes the three status lines.
        EXPECT_EQ(lines.mid(1, 3),
            (QStringList { QStringLiteral("Connection status: ") + QLatin1String(c.connection), QStringLiteral("Core status: ") + QLatin1String(c.core),
                QStringLiteral("Connection interface: ") + QLatin1String(c.interface) }))
            << c.status.value_or(-1);
    }
}

TEST(ConnectionDiagnostics, WholeReportOfAKnownState)
{
    // A latency of 0 is a measured value and must print as 0 ms, not as Unknown.
    const KelvraRegionItem germany = selected(QStringLiteral("Germany"), 0, kGermanLink);
    KelvraDiagnosticsState state;
    state.lastConnectError = QStringLiteral("start timeout");
    // A reason that is set but empty is reported as Unknown, the same as one that was not
    // recorded.
    state.lastDisconnectReason = QString();
    // The counters are printed as they come, so the -1 shows up as rx=-1.
    state.recordTraffic(1024, -1);
    // The final outbound is read from the route alone: proxy is reported although the profile has
    // no outbound with that tag.
    storeProductProfile(R"({"outbounds":[{"type":"direct","tag":"direct"}],"route":{"final":"proxy"}})");

    const QString report = KelvraConnectionDiagnostics::report(germany, state, TunnelStatus::connected);
    // A newline at the end would add an empty line to the split and break the count below.
    EXPECT_FALSE(report.endsWith(QLatin1Char('\n')));
    QStringList lines = report.split(QLatin1Char('\n'));
    // Stops the test before the fixed indexes below could run past the end of the list.
    ASSERT_EQ(lines.size(), 26);
    // Facts of this machine.
    for (const int i : { 10, 11 }) {
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral(": yes")) || lines[i].endsWith(QStringLiteral(": Unknown"))) << lines[i].toStdString();
        // Keeps the label before the colon, so "IPv4 available: yes" becomes "IPv4 available" and
        // the whole list can be compared on any machine.
        lines[i] = lines[i].section(QLatin1Char(':'), 0, 0);
    }
    // The value depends on the machine, but it must be one of these two; the line is then reduced
    // to its label like the ones above.
    EXPECT_TRUE(lines[22] == QLatin1String("Battery saver: on") || lines[22] == QLatin1String("Battery saver: off"));
    lines[22] = QStringLiteral("Battery saver");
    EXPECT_EQ(lines,
        (QStringList { "Connection diagnostics", "Connection status: Connected", "Core status: Running", "Connection interface: tun",
            "Selected region: Germany", "Selected latency: 0 ms", "Server endpoint: de.example.net:443", "App filter mode: Unknown",
            "Protected apps count: Unknown", "Current network: Unknown", "IPv4 available", "IPv6 available", "DNS mode: HTTPS (DoH)",
            "DNS server: 1.1.1.1", "UDP 443: blocked", "Route final outbound: proxy", "Traffic: tx=1024 rx=-1",
            "Last connect error: start timeout", "Last disconnect reason: Unknown", "Last profile import error: Unknown",
            "Last DNS error: Unknown", "Last latency error: Unknown", "Battery saver", "Data saver: Unknown",
            "Always-on connection / lockdown: off", "System connection permission granted: Unknown" }));
    // Reasserting is a tunnel that is up and renewing itself, and its status line must not differ
    // from that of a connected one.
    EXPECT_EQ(reportLines(TunnelStatus::connected)[1], reportLines(TunnelStatus::reasserting)[1]);
}

// An IPv6 host followed by ":port" without brackets cannot be read back: where the host
// ends is lost.
TEST(ConnectionDiagnostics, AnIpv6EndpointIsWrittenInBrackets)
{
    QString link = kGermanLink;
    // The brackets belong to the link syntax, and the report has to keep them or put them back
    // around the bare address.
    link.replace(QStringLiteral("de.example.net"), QStringLiteral("[2001:db8::7]"));
    EXPECT_EQ(reportLines(std::nullopt, selected(QStringLiteral("Germany"), 3, link))[6], QStringLiteral("Server endpoint: [2001:db8::7]:443"));
}

TEST(ConnectionDiagnostics, UnknownRegionLatencyEndpointAndOutbound)
{
    // Without a region all three lines still appear, so the positions of the later lines do not
    // change.
    QStringList lines = reportLines(std::nullopt);
    EXPECT_EQ(lines.mid(4, 3), (QStringList { "Selected region: Unknown", "Selected latency: Unknown", "Server endpoint: Unknown" }));
    // This needs a store that holds no product profile yet, so it comes before the profiles stored
    // further down.
    EXPECT_EQ(lines[15], QStringLiteral("Route final outbound: Unknown"));
    EXPECT_EQ(lines[16], QStringLiteral("Traffic: Unknown"));

    // A negative latency is no measurement, and this link gives no usable endpoint. The region's
    // name is still shown, so one bad field does not blank the others.
    lines = reportLines(std::nullopt, selected(QStringLiteral("Japan"), -5, QStringLiteral("vless://other")));
    EXPECT_EQ(lines.mid(4, 3), (QStringList { "Selected region: Japan", "Selected latency: Unknown", "Server endpoint: Unknown" }));

    // A user's remote profile of the product's name is not the product profile.
    Profile remote;
    remote.name = QStringLiteral("Kelvra");
    remote.type = ProfileType::remote;
    remote.path = QStringLiteral("configs/user-remote.json");
    remote.remoteURL = QStringLiteral("https://example.invalid/p.json");
    remote.write(QStringLiteral(R"({"route":{"final":"user-outbound"}})"));
    ProfileManager::blocking::create(remote);
    // Had the profile been matched by name alone, user-outbound would appear here.
    EXPECT_EQ(reportLines(std::nullopt)[15], QStringLiteral("Route final outbound: Unknown"));

    // A product profile without a final outbound, or one that is not JSON, shows none.
    storeProductProfile(R"({"route":{}})");
    EXPECT_EQ(reportLines(std::nullopt)[15], QStringLiteral("Route final outbound: Unknown"));
}

// Always-on decides first, and enforced routes add the lockdown to it. Without always-on the
// routes setting has no effect, so the third case reads on-demand although routes are enforced.
// On-demand is in turn ignored while always-on is set, as the second case shows.
TEST(ConnectionDiagnostics, AlwaysOnLine)
{
    struct Case {
        bool alwaysOn;
        bool enforceRoutes;
        bool onDemand;
        const char* value;
    };
    const Case cases[] = {
        { true, true, false, "on / lockdown" }, { true, false, true, "on" }, { false, true, true, "on-demand" }, { false, false, false, "off" },
    };
    for (const Case& c : cases) {
        // All three preferences are set in each round because they are stored, and a value left
        // from the previous case would otherwise decide this one.
        SharedPreferences::alwaysOn.set(c.alwaysOn);
        SharedPreferences::enforceRoutes.set(c.enforceRoutes);
        SharedPreferences::onDemandEnabled.set(c.onDemand);
        EXPECT_EQ(reportLines(TunnelStatus::disconnected)[24], QStringLiteral("Always-on connection / lockdown: ") + QLatin1String(c.value));
    }
}
