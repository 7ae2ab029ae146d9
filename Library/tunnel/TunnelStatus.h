#pragma once
// The tunnel status values the application observes (the platform's VPN status).

namespace kelvra::TunnelStatus {

constexpr int invalid = 0;
constexpr int disconnected = 1;
constexpr int connecting = 2;
constexpr int connected = 3;
constexpr int reasserting = 4;
constexpr int disconnecting = 5;

} // namespace kelvra::TunnelStatus
