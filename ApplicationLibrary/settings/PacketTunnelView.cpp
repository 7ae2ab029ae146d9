/*
 * Builds the switches of a tunnel settings page from one fixed table of options. The table passes
 * through a filter that drops the options whose capability is off, and what remains becomes model
 * rows with translated Markdown text. The constructor hands those rows to a
 * PreferenceSwitchesModel, and the base view does the showing, writing and resetting. The list of
 * description keys comes from the same table but skips both the filter and the translation.
 * Nothing is cached here: the table is made anew for each use.
 */
#include "ApplicationLibrary/settings/PacketTunnelView.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/PreferenceSwitchesModel.h"
#include "ApplicationLibrary/settings/SettingsAddresses.h"

namespace kelvra {
namespace {

// The system version an option needs, as a capability.
enum class Gate { none, serviceExclusions, deviceCommunication };

// The preference is held by address and passed on that way into the model's rows, so it must
// outlive the page. Options that need no capability leave the gate out of their initialisers and
// get Gate::none.
struct Option {
    const Preference<bool>* preference;
    // Each paragraph is looked up by its full English text, so changing a word here also changes
    // the key that the word tables must hold.
    QStringList paragraphs;
    // Starts with a slash, because it is appended directly to the host name.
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
            // One arg call fills both markers, so a percent sequence in the label or in the
            // encoded address is not mistaken for a marker. The encoded form also has no raw
            // spaces, which would end a Markdown link target early.
            paragraphs.append(QStringLiteral("[%1](%2)").arg(KelvraBundleWords::standard(QStringLiteral("Apple Documentation")),
                QString::fromUtf8(url.toEncoded())));
        }
    }
    // A blank line is what separates paragraphs in Markdown. It is put only between entries, so a
    // single paragraph without a link comes out unchanged.
    return paragraphs.join(QStringLiteral("\n\n"));
}

// Every option in page order, whatever the system offers.
QList<Option> allOptions()
{
    // What each option does here (PacketTunnelOptions.h); the options of Apple systems say
    // that they have no effect.
    const Option includeAllNetworks { &SharedPreferences::includeAllNetworks,
        { QStringLiteral("All traffic through the tunnel: each tun inbound of the running configuration gets strict routing (`strict_route`), so that where it takes the routes (`auto_route`) no traffic leaves by another interface. **excludeLocalNetworks** still leaves the local network out.") },
        "/documentation/networkextension/nevpnprotocol/3131931-includeallnetworks" };
    const Option excludeAPNs { &SharedPreferences::excludeAPNs,
        { QStringLiteral("No effect on Linux: on Apple systems this option leaves Apple Push Notification service (APNs) traffic out of the tunnel.") },
        "/documentation/networkextension/nevpnprotocol/4140516-excludeapns", Gate::serviceExclusions };
    const Option excludeCellularServices { &SharedPreferences::excludeCellularServices,
        { QStringLiteral("No effect on Linux: on Apple systems this option leaves cellular services such as Wi-Fi Calling, MMS and SMS out of the tunnel.") },
        "/documentation/networkextension/nevpnprotocol/4140517-excludecellularservices", Gate::serviceExclusions };
    const Option excludeLocalNetworks { &SharedPreferences::excludeLocalNetworks,
        { QStringLiteral("Adds the private and link-local ranges (`10.0.0.0/8`, `172.16.0.0/12`, `192.168.0.0/16`, `169.254.0.0/16`, `fc00::/7`, `fe80::/10`) to `route_exclude_address` of each tun inbound, so hosts on the local network are reached without the tunnel.") },
        "/documentation/networkextension/nevpnprotocol/3143658-excludelocalnetworks" };
    const Option enforceRoutes { &SharedPreferences::enforceRoutes,
        { QStringLiteral("Each tun inbound of the running configuration gets strict routing (`strict_route`), so that where it takes the routes (`auto_route`) the tunnel's routes are enforced over the system's own.") },
        "/documentation/networkextension/nevpnprotocol/3689459-enforceroutes" };
    const Option excludeDeviceCommunication { &SharedPreferences::excludeDeviceCommunication,
        { QStringLiteral("No effect on Linux: this option exists only on Apple systems.") },
        "/documentation/networkextension/nevpnprotocol/excludedevicecommunication", Gate::deviceCommunication };

    return { includeAllNetworks, excludeAPNs, excludeCellularServices, excludeLocalNetworks, enforceRoutes, excludeDeviceCommunication };
}

// The model counts rows in this filtered list, not in allOptions. With serviceExclusions off, six
// options become four and excludeLocalNetworks moves from row 3 to row 1.
QList<PreferenceSwitchesModel::Row> rows(const PacketTunnelCapabilities& capabilities)
{
    QList<PreferenceSwitchesModel::Row> result;
    for (const Option& option : allOptions()) {
        // A skipped option gets no row, and the model loads and changes keys only through its
        // rows, so neither step touches the key of a skipped option.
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

// Returns the raw keys, without translation or documentation link. Filtering by capability here
// would hide the texts of options that another system offers.
QStringList PacketTunnelView::descriptionTexts()
{
    QStringList texts;
    for (const Option& option : allOptions()) {
        texts << option.paragraphs;
    }
    return texts;
}

// The model is created without a parent because the base constructor takes ownership of it.
// Apply::restart also turns on the notice about reconnecting, which a reloading page does not
// show.
PacketTunnelView::PacketTunnelView(TunnelControl& tunnel, PacketTunnelCapabilities capabilities, QWidget* parent)
    : PreferenceSwitchesView(new PreferenceSwitchesModel(rows(capabilities), PreferenceSwitchesModel::Apply::restart,
                                 &SharedPreferences::resetPacketTunnelAsync, tunnel),
          QStringLiteral("Packet Tunnel"), QStringLiteral("kelvra.settings.packetTunnel"), parent)
{
}

} // namespace kelvra
