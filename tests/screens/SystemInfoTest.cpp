// The system information: the diagnostic report's layout, the machine's real architecture,
// the network line over a scripted interface lister, the language code, the masked
// installation id and the localized snapshot with its empty values left out.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/regions/KelvraConnectionDiagnostics.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraSystemInfo.h"
#include "tests/regions/RegionTestSupport.h"
#include "tests/screens/AccountScreensSupport.h"

#include <QSysInfo>
#include <QTimeZone>

#include <sys/utsname.h>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

// One flag fills all three state fields, so a scripted interface is either fully up or fully down
// and never in between.
NetworkInterfaceState iface(const QString& name, PhysicalInterfaceType type, bool usable = true)
{
    return {name, type, usable, usable, usable};
}

// Builds a machine that answers from fixed values. Each lambda owns a copy of its value, so the
// result may outlive the arguments. By default there is a vendor and no power saving; a test that
// leaves both out relies on that.
KelvraSystemInfo::Machine scripted(QList<NetworkInterfaceState> interfaces, QString vendor = QStringLiteral("LENOVO"),
                                   bool powerSaver = false)
{
    return {
        .interfaces = [interfaces] { return interfaces; },
        .systemVendor = [vendor] { return vendor; },
        .powerSaver = [powerSaver] { return powerSaver; },
    };
}

const QList<NetworkInterfaceState> wired {iface(QStringLiteral("enp3s0"), PhysicalInterfaceType::wiredEthernet)};

// Asks the running kernel for its hardware name, such as x86_64, and not for what the program was
// built for. The struct starts zeroed, so a failing uname() gives an empty string instead of stray
// bytes.
QString machineArchitecture()
{
    utsname name {};
    uname(&name);
    return QString::fromLatin1(name.machine);
}

TEST(KelvraSystemInfoTest, TheReportHasItsHeaderConnectionReportSystemLinesAndLogs)
{
    test::RegionFixture fixture;
    KelvraRegionManager& manager = test::settledManager(fixture);
    const KelvraStrings strings = test::stringsFor(KelvraLanguage::en);
    // Made by the same function and with the same arguments as the report under test, so this test
    // checks where the connection part is placed and leaves its content to other checks.
    const QString connection = KelvraConnectionDiagnostics::report(manager, fixture.diagnostics, std::nullopt);
    const QString system = QStringLiteral("App: Kelvra\nVersion: ") + KelvraUiConfig::versionFull() +
                           QStringLiteral("\nPackage: com.holvrenta.kelvra\nDevice: ") + QSysInfo::machineHostName() +
                           QStringLiteral("\nOS: ") + KelvraSystemInfo::operatingSystem() + QStringLiteral("\nABI: ") +
                           machineArchitecture() + QStringLiteral("\nLanguage: EN\nTimezone: ") +
                           QString::fromUtf8(QTimeZone::systemTimeZoneId()) +
                           QStringLiteral("\nNetwork: Ethernet\nSelected region: Select region\n");
    // Everything up to the logs is the same for both reports below, so only the tail differs
    // between them.
    const QString head = QStringLiteral("Kelvra Diagnostics\n\n") + connection + QStringLiteral("\n\n--- System ---\n") + system +
                         QStringLiteral("\n--- Logs ---\n");
    // The connection text stands on the expected side too. If it came out empty the comparison
    // could still match, so its first line is pinned here.
    ASSERT_TRUE(connection.startsWith(QStringLiteral("Connection diagnostics\n")));
    // The expected system lines end with "Select region", which holds only while the fixture has
    // no region selected.
    ASSERT_FALSE(manager.selectedRegion());

    // Without log lines the section holds a single dash, so it never looks cut off.
    EXPECT_EQ(KelvraSystemInfo::formatDiagnosticsText(KelvraLanguage::en, strings, manager, fixture.diagnostics, {}, std::nullopt,
                                                      scripted(wired)),
              head + QString::fromUtf8("—\n"));
    // Each log line ends with a line break, the last one included.
    EXPECT_EQ(KelvraSystemInfo::formatDiagnosticsText(KelvraLanguage::en, strings, manager, fixture.diagnostics,
                                                      {QStringLiteral("a"), QStringLiteral("b")}, std::nullopt, scripted(wired)),
              head + QStringLiteral("a\nb\n"));
    // Both values are also used to build the expected text, so an empty one would match itself
    // unnoticed in the comparisons above.
    EXPECT_FALSE(KelvraSystemInfo::operatingSystem().isEmpty());
    EXPECT_FALSE(QSysInfo::machineHostName().isEmpty());
}

TEST(KelvraSystemInfoTest, TheLanguageIsItsRawValueInUpperCase)
{
    // The enumerator's name is not the code: `zh` must give ZH-HANS, with its script, while a
    // three-letter value such as `fil` has no suffix.
    const std::pair<KelvraLanguage, QString> cases[] = {
        {KelvraLanguage::en, QStringLiteral("EN")}, {KelvraLanguage::zhHant, QStringLiteral("ZH-HANT")},
        {KelvraLanguage::zh, QStringLiteral("ZH-HANS")}, {KelvraLanguage::fil, QStringLiteral("FIL")},
    };
    for (const auto& [language, code] : cases) {
        EXPECT_EQ(KelvraSystemInfo::languageCode(language), code);
    }
}

TEST(KelvraSystemInfoTest, TheNetworkIsTheMediumOfTheLinkThatCarriesTraffic)
{
    // Written with U+2011, the hyphen that does not break a line. A label with the ordinary hyphen
    // looks the same but compares unequal.
    const QString wifi = QString::fromUtf8("Wi\u2011Fi");
    struct Case {
        const char* name;
        QList<NetworkInterfaceState> interfaces;
        KelvraLanguage language;
        QString label;
    };
    // In "wired before wifi" the Wi-Fi link is listed first, so the answer has to come from the
    // medium and not from the position. In "wired down, wifi up" the preferred link comes first
    // but is unusable and must be passed over. A lone tunnel is no medium and reads the same as no
    // interface at all.
    const Case cases[] = {
        {"wired", wired, KelvraLanguage::en, QStringLiteral("Ethernet")},
        {"wifi", {iface(QStringLiteral("wlp2s0"), PhysicalInterfaceType::wifi)}, KelvraLanguage::en, wifi},
        {"cellular", {iface(QStringLiteral("wwan0"), PhysicalInterfaceType::cellular)}, KelvraLanguage::en, QStringLiteral("Cellular")},
        {"wired before wifi",
         {iface(QStringLiteral("wlp2s0"), PhysicalInterfaceType::wifi), iface(QStringLiteral("enp3s0"), PhysicalInterfaceType::wiredEthernet)},
         KelvraLanguage::en, QStringLiteral("Ethernet")},
        {"wired down, wifi up",
         {iface(QStringLiteral("enp3s0"), PhysicalInterfaceType::wiredEthernet, false), iface(QStringLiteral("wlp2s0"), PhysicalInterfaceType::wifi)},
         KelvraLanguage::en, wifi},
        {"only a tunnel", {iface(QStringLiteral("tun0"), PhysicalInterfaceType::other)}, KelvraLanguage::en, QStringLiteral("Unknown")},
        {"none", {}, KelvraLanguage::en, QStringLiteral("Unknown")},
        {"none, in Japanese", {}, KelvraLanguage::ja, QString::fromUtf8("不明")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KelvraSystemInfo::networkLabel(test::stringsFor(c.language), scripted(c.interfaces)), c.label);
    }
}

// Four characters are kept at each end. With eight characters or fewer the two ends would give
// away the whole id, so only stars are shown; nine is the shortest that keeps its ends, hiding
// just the E of ABCDEFGHI.
TEST(KelvraSystemInfoTest, TheInstallationIdShowsOnlyItsEnds)
{
    EXPECT_EQ(KelvraSystemInfo::maskedInstallId(QString()), QStringLiteral("***"));
    EXPECT_EQ(KelvraSystemInfo::maskedInstallId(QStringLiteral("ABCDEFGH")), QStringLiteral("***"));
    EXPECT_EQ(KelvraSystemInfo::maskedInstallId(QStringLiteral("ABCDEFGHI")), QString::fromUtf8("ABCD…FGHI"));
}

TEST(KelvraSystemInfoTest, TheSnapshotIsLocalizedAndLeavesEmptyValuesOut)
{
    test::RegionFixture fixture;
    KelvraRegionManager& manager = test::settledManager(fixture);
    const KelvraStrings strings = test::stringsFor(KelvraLanguage::en);
    const KelvraSystemInfoSnapshot full =
        KelvraSystemInfo::snapshot(KelvraLanguage::en, strings, fixture.account(), manager, scripted(wired, QStringLiteral("LENOVO"), true));
    // The labels are kept in a list because their order is part of the check. The hash has no
    // order and serves only to look up a value by its label.
    QStringList labels;
    QHash<QString, QString> values;
    for (const auto& [label, value] : full.lines) {
        labels.append(label);
        values.insert(label, value);
    }
    // All fifteen lines in the order they are shown. A line added, dropped or moved in the
    // snapshot has to be changed here as well.
    EXPECT_EQ(labels, (QStringList {QStringLiteral("App version"), QStringLiteral("Package name"), QStringLiteral("Device model"),
                                    QStringLiteral("Brand"), QStringLiteral("OS version"), QStringLiteral("ABI"), QStringLiteral("Process"),
                                    QStringLiteral("Language"), QStringLiteral("Timezone"), QStringLiteral("Battery saver"),
                                    QStringLiteral("Network"), QStringLiteral("System connection permission"),
                                    QStringLiteral("Install ID"), QStringLiteral("Region"), QStringLiteral("Auth")}));
    EXPECT_EQ(values[QStringLiteral("Brand")], QStringLiteral("LENOVO"));
    EXPECT_EQ(values[QStringLiteral("ABI")], machineArchitecture());
    EXPECT_EQ(values[QStringLiteral("Battery saver")], QStringLiteral("Yes"));
    EXPECT_EQ(values[QStringLiteral("System connection permission")], QStringLiteral("Unknown"));
    // The expected value comes from the install id of this machine, so the check works whatever
    // that id is and still fails if the full id is shown.
    EXPECT_EQ(values[QStringLiteral("Install ID")], KelvraSystemInfo::maskedInstallId(KelvraInstallId::value()));
    EXPECT_EQ(values[QStringLiteral("Region")], QStringLiteral("Select region"));
    EXPECT_EQ(values[QStringLiteral("Auth")], QStringLiteral("Signed in: no"));
    // This is the name of the running test program, so renaming that program means changing this
    // text.
    EXPECT_EQ(values[QStringLiteral("Process")], QStringLiteral("test_screens"));

    // A firmware that names no vendor: the brand is left out, the rest keep their order.
    const KelvraSystemInfoSnapshot japanese = KelvraSystemInfo::snapshot(
        KelvraLanguage::ja, test::stringsFor(KelvraLanguage::ja), fixture.account(), manager, scripted({}, QString()));
    // Fourteen of the fifteen lines must remain. It is an ASSERT because the access by index
    // further down needs them.
    ASSERT_EQ(japanese.lines.size(), full.lines.size() - 1);
    const KelvraSupportStrings& ja = test::stringsFor(KelvraLanguage::ja).support;
    for (const auto& [label, value] : japanese.lines) {
        // The brand must be gone entirely. A label with an empty value would pass here but fail
        // the check that follows.
        EXPECT_NE(label, ja.deviceBrand);
        EXPECT_FALSE(value.isEmpty()) << label.toStdString();
    }
    // Version, package and device take indexes 0 to 2. The OS version moves from 4 to 3 because
    // the brand before it is missing.
    EXPECT_EQ(japanese.lines.at(3).first, ja.osVersion);
    // No interface is still an answer: it becomes the localized word for unknown, which is not
    // empty, so the line is kept.
    EXPECT_TRUE(japanese.lines.contains(qMakePair(ja.network, ja.unknown)));
    EXPECT_TRUE(japanese.lines.contains(qMakePair(ja.batterySaver, ja.no)));
    EXPECT_TRUE(japanese.lines.contains(qMakePair(ja.language, QStringLiteral("JA"))));
}

} // namespace
} // namespace kelvra
