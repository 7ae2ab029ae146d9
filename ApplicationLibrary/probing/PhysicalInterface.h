#pragma once
// The physical network interface an in-app latency probe is bound to, so that a running
// VPN tunnel is bypassed: its kind (Wi-Fi, cellular or wired Ethernet), its name, and
// whether a tunnel interface (tun, tap, WireGuard, ppp) is up beside it.

#include "Library/network/PhysicalInterfaces.h"

#include <QString>

namespace kelvra {

struct PhysicalInterface {
    PhysicalInterfaceType type = PhysicalInterfaceType::wiredEthernet;
    QString name;
    bool vpnActive = false;

    bool operator==(const PhysicalInterface&) const = default;
};

} // namespace kelvra
