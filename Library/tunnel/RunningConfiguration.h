#pragma once
// The configuration kelvra-system hands the engine: the selected profile's text with the
// profile overrides and the packet-tunnel options applied to each of its tun inbounds, in
// this order: the override's sub-ranges (judged on the profile's own routes), the
// exclusions of both, then strict routing.

#include "Library/tunnel/PacketTunnelOptions.h"
#include "Library/tunnel/ProfileOverrides.h"

#include <QString>

namespace kelvra::RunningConfiguration {

// A text that is not a JSON object is left as it is, so the engine's own check reports it;
// a configuration that nothing changes keeps its exact text.
QString build(const QString& configuration, const PacketTunnelOptions& options, const ProfileOverrides& overrides);

} // namespace kelvra::RunningConfiguration
