#pragma once
// The packet-tunnel options of the engine settings, as stored in the shared preferences, and
// what each does to a tun inbound of the configuration kelvra-system runs:
//  - includeAllNetworks and enforceRoutes: strict routing ("strict_route": true), so that
//    where the inbound takes the routes (auto_route) no traffic they cover leaves by another
//    interface.
//  - excludeLocalNetworks: the private and link-local ranges (10.0.0.0/8, 172.16.0.0/12,
//    192.168.0.0/16, 169.254.0.0/16, fc00::/7, fe80::/10) join route_exclude_address, so
//    hosts on the local network are reached directly.
//  - excludeAPNs, excludeCellularServices and excludeDeviceCommunication leave out services
//    of Apple systems and change nothing here.

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kelvra {

struct PacketTunnelOptions {
    bool includeAllNetworks = false;
    bool excludeAPNs = false;
    bool excludeCellularServices = false;
    bool excludeLocalNetworks = false;
    bool enforceRoutes = false;
    bool excludeDeviceCommunication = false;

    static const QStringList localNetworkRanges;

    // The stored values (blocking SQLite reads).
    static PacketTunnelOptions stored();

    // True when the inbound changed.
    bool applyTo(QJsonObject& inbound) const;
    // One log line's worth: "includeAllNetworks=true excludeAPNs=false ...".
    QString describe() const;

    bool operator==(const PacketTunnelOptions&) const = default;
};

} // namespace kelvra
