#pragma once
// Which packet-tunnel options this system offers. Apple systems added some options in later
// versions; Linux has no such versions, so all are offered, and tests turn them off to check
// that a missing option's key is never read or written.

namespace kelvra {

struct PacketTunnelCapabilities {
    // excludeAPNs and excludeCellularServices.
    bool serviceExclusions = true;
    // excludeDeviceCommunication.
    bool deviceCommunication = true;

    bool operator==(const PacketTunnelCapabilities&) const = default;
};

} // namespace kelvra
