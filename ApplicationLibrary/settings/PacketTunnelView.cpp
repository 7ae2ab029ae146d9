#include "ApplicationLibrary/settings/PacketTunnelView.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/PreferenceSwitchesModel.h"
#include "ApplicationLibrary/settings/SettingsAddresses.h"

namespace kelvra {
namespace {

// The system version an option needs, as a capability.
enum class Gate { none, serviceExclusions, deviceCommunication };

struct Option {
    const Preference<bool>* preference;
    QStringList paragraphs;
    const char* documentationPath;
    Gate gate = Gate::none;
};

// The paragraphs in the word tables, then the documentation link when a host is configured.
QString description(const Option& option)
{
    QStringList paragraphs;
    for (const QString& paragraph : option.paragraphs) {
        paragraphs.append(KelvraBundleWords::standard(paragraph));
    }
    const QString host = SettingsAddresses::tunnelDocumentationHost();
    if (!host.isEmpty()) {
        const QUrl url = SettingsAddresses::toURL(QStringLiteral("https://") + host + QString::fromLatin1(option.documentationPath));
        if (url.isValid() && !url.isEmpty()) {
            paragraphs.append(QStringLiteral("[%1](%2)").arg(KelvraBundleWords::standard(QStringLiteral("Apple Documentation")),
                QString::fromUtf8(url.toEncoded())));
        }
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

// Every option in page order, whatever the system offers.
QList<Option> allOptions()
{
    const Option includeAllNetworks { &SharedPreferences::includeAllNetworks,
        { QStringLiteral("If this property is true, the system routes network traffic through the tunnel except traffic for designated system services necessary for maintaining expected device functionality. You can exclude some types of traffic using the **excludeAPNs**, **excludeLocalNetworks**, and **excludeCellularServices** properties in combination with this property."),
            QStringLiteral("when enabled, the default TUN stack is changed to `gvisor`, and the `system` and `mixed` stacks are not available.") },
        "/documentation/networkextension/nevpnprotocol/3131931-includeallnetworks" };
    const Option excludeAPNs { &SharedPreferences::excludeAPNs,
        { QStringLiteral("If this property is true, the system excludes Apple Push Notification services (APNs) traffic, but only when the **includeAllNetworks** property is also true.") },
        "/documentation/networkextension/nevpnprotocol/4140516-excludeapns", Gate::serviceExclusions };
    const Option excludeCellularServices { &SharedPreferences::excludeCellularServices,
        { QString::fromUtf8("If this property is true, the system excludes cellular services \u2014 such as Wi-Fi Calling, MMS, SMS, and Visual Voicemail \u2014 but only when the **includeAllNetworks** property is also true. This property doesn't impact services that use the cellular network only \u2014 such as VoLTE \u2014 which the system automatically excludes.") },
        "/documentation/networkextension/nevpnprotocol/4140517-excludecellularservices", Gate::serviceExclusions };
    const Option excludeLocalNetworks { &SharedPreferences::excludeLocalNetworks,
        { QString::fromUtf8("If this property is true, the system excludes network connections to hosts on the local network \u2014 such as AirPlay, AirDrop, and CarPlay \u2014 but only when the **includeAllNetworks** or **enforceRoutes** property is also true.") },
        "/documentation/networkextension/nevpnprotocol/3143658-excludelocalnetworks" };
    const Option enforceRoutes { &SharedPreferences::enforceRoutes,
        { QStringLiteral("If this property is true when the **includeAllNetworks** property is false, the system scopes the included routes to the VPN and the excluded routes to the current primary network interface. This property supersedes the system routing table and scoping operations by apps."),
            QStringLiteral("If you set both the **enforceRoutes** and **excludeLocalNetworks** properties to true, the system excludes network connections to hosts on the local network.") },
        "/documentation/networkextension/nevpnprotocol/3689459-enforceroutes" };
    const Option excludeDeviceCommunication { &SharedPreferences::excludeDeviceCommunication, { QStringLiteral("No documentation.") },
        "/documentation/networkextension/nevpnprotocol/excludedevicecommunication", Gate::deviceCommunication };

    return { includeAllNetworks, excludeAPNs, excludeCellularServices, excludeLocalNetworks, enforceRoutes, excludeDeviceCommunication };
}

QList<PreferenceSwitchesModel::Row> rows(const PacketTunnelCapabilities& capabilities)
{
    QList<PreferenceSwitchesModel::Row> result;
    for (const Option& option : allOptions()) {
        if ((option.gate == Gate::serviceExclusions && !capabilities.serviceExclusions)
            || (option.gate == Gate::deviceCommunication && !capabilities.deviceCommunication)) {
            continue;
        }
        // The option titles are the tunnel API's property names and stay as they are.
        result.append({ option.preference, option.preference->name(), description(option) });
    }
    return result;
}

} // namespace

QStringList PacketTunnelView::descriptionTexts()
{
    QStringList texts;
    for (const Option& option : allOptions()) {
        texts << option.paragraphs;
    }
    return texts;
}

PacketTunnelView::PacketTunnelView(TunnelControl& tunnel, PacketTunnelCapabilities capabilities, QWidget* parent)
    : PreferenceSwitchesView(new PreferenceSwitchesModel(rows(capabilities), PreferenceSwitchesModel::Apply::restart,
                                 &SharedPreferences::resetPacketTunnelAsync, tunnel),
          QStringLiteral("Packet Tunnel"), QStringLiteral("kelvra.settings.packetTunnel"), parent)
{
}

} // namespace kelvra
