// The configuration the engine receives for each packet-tunnel option and profile override:
// kelvra-system started for real with the option stored, its running configuration read from
// a memory report and compared with a golden file; and the rewrite's edge cases on their own.

#include "Library/storage/OOMReportManager.h"
#include "Library/storage/ReportArchive.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/RunningConfiguration.h"
#include "Library/tunnel/TunnelStatus.h"
#include "Library/tunnel/CommandTarget.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QDir>
#include <QFile>

namespace kelvra::test {
namespace {

// A tun inbound that takes the routes and excludes one IPv4 range of its own, beside an
// inbound of another type that no option touches.
const QString kProfile = QStringLiteral(
    R"({"log":{"level":"info"},"inbounds":[{"type":"tun","tag":"tun-in","address":["172.19.0.1/30","fdfe:dcba:9876::1/126"],)"
    R"("auto_route":true,"route_exclude_address":"10.0.0.0/8"},{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":2080}],)"
    R"("outbounds":[{"type":"direct","tag":"direct"}]})");

// Reads a golden file from the Qt resources. A missing one is recorded as a failure without ending
// the caller, and the empty text returned then makes the caller's comparison fail as well.
QString golden(const QString& name)
{
    QFile file(QStringLiteral(":/golden/running/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing golden file " << name.toStdString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// One option switched on by itself. The preference is held by address, so the loop sets the very
// object in SharedPreferences and can print its name when a case fails.
struct OptionCase {
    const Preference<bool>* preference;
    // The golden file; none: the profile's own text, unchanged.
    const char* goldenFile;
};

// The first two options share a golden file, because either of them alone must give the same
// configuration. The last four must leave the engine's configuration as the profile has it, so a
// new effect on the text shows up here as a difference.
const QList<OptionCase>& optionCases()
{
    static const QList<OptionCase> cases {
        { &SharedPreferences::includeAllNetworks, "strict-route" },
        { &SharedPreferences::enforceRoutes, "strict-route" },
        { &SharedPreferences::excludeLocalNetworks, "exclude-local-networks" },
        { &SharedPreferences::excludeDefaultRoute, "exclude-default-route" },
        { &SharedPreferences::autoRouteUseSubRangesByDefault, "sub-ranges" },
        { &SharedPreferences::excludeAPNs, nullptr },
        { &SharedPreferences::excludeCellularServices, nullptr },
        { &SharedPreferences::excludeDeviceCommunication, nullptr },
        { &SharedPreferences::excludeAPNsRoute, nullptr },
    };
    return cases;
}

class RunningConfigurationTest : public TunnelTest {
protected:
    // The configuration of a memory report of the running host, which is removed afterwards
    // so that the next one is the only one.
    QString reportedConfiguration()
    {
        // The host writes the report, so a tunnel must be running. The await has to end before the
        // manager reloads, or the new report could be absent from its list.
        await(CommandTarget::localClient()->triggerOOMReport());
        OOMReportManager manager(ReportArchive::reportRoot());
        await(manager.reload());
        const QList<EngineReport> reports = manager.reports();
        // With none, or with one left over from an earlier turn, it would be unclear which
        // configuration is being compared. The empty text returned then fails the caller's
        // comparison too.
        if (reports.size() != 1) {
            ADD_FAILURE() << reports.size() << " memory reports";
            return {};
        }
        const QString directory = reports.first().directory.toLocalFile();
        QFile file(directory + QLatin1Char('/') + ReportArchive::configFileName);
        // A configuration file that cannot be opened gives an empty text, which shows up as a
        // mismatch in the caller and not as a failure here.
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        QDir(directory).removeRecursively();
        return text;
    }
};

} // namespace

TEST_F(RunningConfigurationTest, EachOptionGivesTheEngineItsGoldenConfiguration)
{
    selectProfile(kProfile);
    for (const OptionCase& option : optionCases()) {
        SCOPED_TRACE(option.preference->name().toStdString());
        // The list draws on both groups of preferences, so both are reset in each turn. Otherwise
        // the options of earlier turns would add up and the golden files for single options would
        // no longer match.
        SharedPreferences::resetPacketTunnel();
        SharedPreferences::resetProfileOverride();
        option.preference->set(true);
        ExtensionProfile* profile = await(ExtensionProfile::connect({}));
        ASSERT_EQ(profile->status(), TunnelStatus::connected);
        // The comparison is by text, not by JSON value: an option without a golden file must hand
        // over the profile unformatted, with its keys in their first order.
        const QString expected = option.goldenFile ? golden(QString::fromLatin1(option.goldenFile)) : kProfile;
        EXPECT_EQ(reportedConfiguration().toStdString(), expected.toStdString());
        await(ExtensionProfile::stopAll());
        // The next turn must launch a new host that reads the new option, so the test ends here if
        // the old one is still there.
        ASSERT_TRUE(hostGone());
    }
    SharedPreferences::resetPacketTunnel();
    SharedPreferences::resetProfileOverride();
}

TEST(RunningConfiguration, AllTogetherAndTheEdgesOfTheRewrite)
{
    // The flags are given by position. With every one of them set the results must combine in a
    // single document, which the golden file \"all\" holds.
    PacketTunnelOptions allOptions { true, true, true, true, true, true };
    ProfileOverrides allOverrides { true, true, true };
    EXPECT_EQ(RunningConfiguration::build(kProfile, allOptions, allOverrides).toStdString(), golden(QStringLiteral("all")).toStdString());

    struct Case {
        const char* name;
        QString configuration;
        PacketTunnelOptions options;
        ProfileOverrides overrides;
        QString expected;
    };
    // Valid JSON, but an array at the top, so there are no inbounds to rewrite.
    const QString notAnObject = QStringLiteral("[1,2]");
    const QString noTun = QStringLiteral(R"({"inbounds":[{"type":"mixed","tag":"m"}],"outbounds":[]})");
    // The first option and the first override are set for this text, and the inbound already has
    // strict_route and both excluded ranges. Nothing is left to add, so the text must not even be
    // formatted anew.
    const QString alreadyStrict = QStringLiteral(R"({"inbounds":[{"type":"tun","strict_route":true,"route_exclude_address":["0.0.0.0/31","::/127"]}]})");
    const QString withoutAutoRoute = QStringLiteral(R"({"inbounds":[{"type":"tun","address":["172.19.0.1/30"]}]})");
    const QString ownIPv6Routes = QStringLiteral(R"({"inbounds":[{"type":"tun","auto_route":true,"route_address":["2001:db8::/32"]}]})");
    const QList<Case> cases {
        { "text that is no object stays", notAnObject, allOptions, allOverrides, notAnObject },
        { "no tun inbound stays", noTun, allOptions, allOverrides, noTun },
        { "what is there already stays byte for byte", alreadyStrict, { true, false, false, false, false, false }, { true, false, false },
            alreadyStrict },
        { "no sub-ranges without auto_route", withoutAutoRoute, {}, { false, true, false }, withoutAutoRoute },
        { "sub-ranges only for the family without routes of its own", ownIPv6Routes, {}, { false, true, false },
            QStringLiteral("{\n    \"inbounds\": [\n        {\n            \"auto_route\": true,\n            \"route_address\": [\n"
                           "                \"2001:db8::/32\",\n                \"0.0.0.0/1\",\n                \"128.0.0.0/1\"\n"
                           "            ],\n            \"type\": \"tun\"\n        }\n    ]\n}\n") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunningConfiguration::build(c.configuration, c.options, c.overrides).toStdString(), c.expected.toStdString());
    }
}

} // namespace kelvra::test
