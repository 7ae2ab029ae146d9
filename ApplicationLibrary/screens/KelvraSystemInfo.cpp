/*
 * Collects facts about the app, the machine and the session and presents them in two forms: a
 * plain-text diagnostics report and a list of label and value pairs. Both draw on the same small
 * helpers, so the host, system, language, network and region read alike in each. Network
 * interfaces, vendor and power saving are reached through the functions in Machine, so a caller
 * can supply its own; the other values are read directly. The pairs take their labels from the
 * localized strings, while the report's system labels are fixed English.
 */
#include "ApplicationLibrary/screens/KelvraSystemInfo.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/regions/KelvraConnectionDiagnostics.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/network/LowPowerMode.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimeZone>

namespace kelvra::KelvraSystemInfo {

namespace {

// U+2011, the non-breaking hyphen, so the name never breaks across lines.
const QString wifiLabel = QString::fromUtf8("Wi\u2011Fi");

// Reads the vendor name that Linux exposes through sysfs, at most 256 bytes of it. A file that
// cannot be opened gives an empty string, which makes snapshot leave the row out.
QString readSystemVendor()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/sys_vendor"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.read(256)).trimmed();
}

QString selectedRegionName(const KelvraStrings& strings, const KelvraRegionManager& regionManager)
{
    const std::optional<KelvraRegionItem>& region = regionManager.selectedRegion();
    return region ? region->countryName : strings.region.selectRegion;
}

QString hostName()
{
    return QSysInfo::machineHostName();
}

QString timeZone()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

} // namespace

// Hands out functions, not readings: nothing is queried until a value is needed, and each use asks
// again.
Machine Machine::current()
{
    return Machine {
        .interfaces = [] { return PhysicalInterfaces::list(); },
        .systemVendor = readSystemVendor,
        .powerSaver = LowPowerMode::isEnabled,
    };
}

QString networkLabel(const KelvraStrings& strings, const Machine& machine)
{
    // One list serves both the choice and the search for its name, so the two cannot disagree if
    // an interface comes or goes meanwhile.
    const QList<NetworkInterfaceState> interfaces = machine.interfaces();
    const std::optional<QString> chosen = PhysicalInterfaces::choose(interfaces);
    if (chosen) {
        for (const NetworkInterfaceState& state : interfaces) {
            if (state.name != *chosen) {
                continue;
            }
            // The break for the last type leaves only the switch. The loop then runs on, and
            // unless another entry has the same name, the result is the localized "unknown", as it
            // is when nothing was chosen.
            switch (state.type) {
            case PhysicalInterfaceType::wifi:
                return wifiLabel;
            case PhysicalInterfaceType::wiredEthernet:
                return QStringLiteral("Ethernet");
            case PhysicalInterfaceType::cellular:
                return QStringLiteral("Cellular");
            case PhysicalInterfaceType::other:
                break;
            }
        }
    }
    return strings.support.unknown;
}

QString deviceBrand(const Machine& machine)
{
    // Trims here as well, since a Machine may carry a vendor function other than readSystemVendor.
    return machine.systemVendor().trimmed();
}

// Joins the device name and the kernel: "Ubuntu 24.04" with "linux" and "6.8.0" gives "Ubuntu
// 24.04, Linux 6.8.0".
QString operatingSystem()
{
    QString kernel = QSysInfo::kernelType();
    // An empty string has no first character to change.
    if (!kernel.isEmpty()) {
        kernel[0] = kernel[0].toUpper();
    }
    // Trimming removes the joining space when the kernel's type or version is empty.
    const QString kernelText = (kernel + QLatin1Char(' ') + QSysInfo::kernelVersion()).trimmed();
    const QString distribution = KelvraInstallId::deviceName();
    // With one part empty, plain joining yields the other without a stray comma; with both empty
    // the result is empty.
    if (distribution.isEmpty() || kernelText.isEmpty()) {
        return distribution + kernelText;
    }
    return distribution + QStringLiteral(", ") + kernelText;
}

QString maskedInstallId(const QString& installId)
{
    // The two four-character ends would show an id of eight characters in full, so short ones are
    // replaced entirely. A longer one keeps its ends: "abcdefghijkl" becomes "abcd…ijkl".
    if (installId.size() <= 8) {
        return QStringLiteral("***");
    }
    return installId.left(4) + QChar(0x2026) + installId.right(4);
}

QString languageCode(KelvraLanguage language)
{
    return language.rawValue().toUpper();
}

// Puts the connection report first, then the system lines, then the log lines as they were passed
// in. Unlike snapshot, it keeps a system line whose value is empty, and its system part has no
// install id or sign-in state.
QString formatDiagnosticsText(KelvraLanguage language, const KelvraStrings& strings, const KelvraRegionManager& regionManager,
                              const KelvraDiagnosticsState& diagnostics, const QStringList& logLines,
                              std::optional<TunnelStatus> vpnStatus, const Machine& machine)
{
    QString text = QStringLiteral("Kelvra Diagnostics\n\n");
    text += KelvraConnectionDiagnostics::report(regionManager, diagnostics, vpnStatus);
    text += QStringLiteral("\n\n--- System ---\n");
    const QString systemLines[] = {
        QStringLiteral("App: Kelvra"),
        QStringLiteral("Version: ") + KelvraUiConfig::versionFull(),
        QStringLiteral("Package: ") + applicationId,
        QStringLiteral("Device: ") + hostName(),
        QStringLiteral("OS: ") + operatingSystem(),
        QStringLiteral("ABI: ") + QSysInfo::currentCpuArchitecture(),
        QStringLiteral("Language: ") + languageCode(language),
        QStringLiteral("Timezone: ") + timeZone(),
        QStringLiteral("Network: ") + networkLabel(strings, machine),
        QStringLiteral("Selected region: ") + selectedRegionName(strings, regionManager),
    };
    for (const QString& line : systemLines) {
        text += line + QLatin1Char('\n');
    }
    text += QStringLiteral("\n--- Logs ---\n");
    // A dash stands in for an empty log, so the section is never blank.
    text += logLines.isEmpty() ? QString(QChar(0x2014)) : logLines.join(QLatin1Char('\n'));
    text += QLatin1Char('\n');
    return text;
}

KelvraSystemInfoSnapshot snapshot(KelvraLanguage language, const KelvraStrings& strings,
                                  const KelvraAccountStore& accountStore, const KelvraRegionManager& regionManager,
                                  const Machine& machine)
{
    const KelvraSupportStrings& s = strings.support;
    // The order here is the order of the resulting rows.
    const QPair<QString, QString> candidates[] = {
        {s.appVersion, KelvraUiConfig::versionFull()},
        {s.packageName, applicationId},
        {s.deviceModel, hostName()},
        {s.deviceBrand, deviceBrand(machine)},
        {s.osVersion, operatingSystem()},
        {s.abi, QSysInfo::currentCpuArchitecture()},
        {s.processName, QFileInfo(QCoreApplication::applicationFilePath()).fileName()},
        {s.language, languageCode(language)},
        {s.timezone, timeZone()},
        {s.batterySaver, machine.powerSaver() ? s.yes : s.no},
        {s.network, networkLabel(strings, machine)},
        // A desktop has no per-application VPN permission to ask about.
        {s.vpnPermission, s.unknown},
        {s.installId, maskedInstallId(KelvraInstallId::value())},
        {s.region, selectedRegionName(strings, regionManager)},
        {s.authState, accountStore.session() ? s.signedInYes : s.signedInNo},
    };
    KelvraSystemInfoSnapshot result;
    for (const auto& pair : candidates) {
        // Drops rows without a value: when the vendor cannot be read, the brand row is missing
        // instead of showing an empty field.
        if (!pair.second.isEmpty()) {
            result.lines.append(pair);
        }
    }
    return result;
}

} // namespace kelvra::KelvraSystemInfo
