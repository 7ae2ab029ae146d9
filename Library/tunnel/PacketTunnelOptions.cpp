/*
 * Carries stored packet-tunnel settings into the JSON of a tun inbound. stored() reads the
 * settings once into a plain value, applyTo() edits the inbound in place through TunInboundRoutes
 * and merges the results into one answer, and describe() prints all six for the log.
 */
#include "Library/tunnel/PacketTunnelOptions.h"

#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/TunInboundRoutes.h"

namespace kelvra {
namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

const QStringList PacketTunnelOptions::localNetworkRanges { QStringLiteral("10.0.0.0/8"), QStringLiteral("172.16.0.0/12"),
    QStringLiteral("192.168.0.0/16"), QStringLiteral("169.254.0.0/16"), QStringLiteral("fc00::/7"), QStringLiteral("fe80::/10") };

PacketTunnelOptions PacketTunnelOptions::stored()
{
    // The values fill the struct by position, so their order must match its fields; with six
    // bools, a swap would still compile.
    return { SharedPreferences::includeAllNetworks.get(), SharedPreferences::excludeAPNs.get(), SharedPreferences::excludeCellularServices.get(),
        SharedPreferences::excludeLocalNetworks.get(), SharedPreferences::enforceRoutes.get(), SharedPreferences::excludeDeviceCommunication.get() };
}

bool PacketTunnelOptions::applyTo(QJsonObject& inbound) const
{
    bool changed = false;
    if (excludeLocalNetworks) {
        // The |= keeps an earlier true when a later edit changes nothing.
        changed |= TunInboundRoutes::append(inbound, TunInboundRoutes::routeExcludeAddress, localNetworkRanges);
    }
    // Either setting is enough; with both off, strict_route stays as the profile has it.
    if (includeAllNetworks || enforceRoutes) {
        changed |= TunInboundRoutes::setFlag(inbound, QStringLiteral("strict_route"), true);
    }
    return changed;
}

QString PacketTunnelOptions::describe() const
{
    return QStringLiteral("includeAllNetworks=%1 excludeAPNs=%2 excludeCellularServices=%3 excludeLocalNetworks=%4 enforceRoutes=%5 "
                          "excludeDeviceCommunication=%6")
        .arg(flag(includeAllNetworks), flag(excludeAPNs), flag(excludeCellularServices), flag(excludeLocalNetworks), flag(enforceRoutes),
            flag(excludeDeviceCommunication));
}

} // namespace kelvra
