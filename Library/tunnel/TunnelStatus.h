#pragma once
// The tunnel status values the application observes (the platform's VPN status). The
// numbers travel over the tunnel socket and stand in journal lines: they never change.

#include <QMetaType>
#include <QObject>

#include <optional>

namespace kelvra {

namespace TunnelStatusType {
Q_NAMESPACE

enum class TunnelStatus : int {
    invalid = 0,
    disconnected = 1,
    connecting = 2,
    connected = 3,
    reasserting = 4,
    disconnecting = 5,
};
Q_ENUM_NS(TunnelStatus)

} // namespace TunnelStatusType

using TunnelStatusType::TunnelStatus;

// The number written to the socket and the journal.
constexpr int rawValue(TunnelStatus status) { return int(status); }

// The status of a number; none for a number outside 0 to 5.
constexpr std::optional<TunnelStatus> tunnelStatus(int raw)
{
    if (raw < rawValue(TunnelStatus::invalid) || raw > rawValue(TunnelStatus::disconnecting)) {
        return std::nullopt;
    }
    return TunnelStatus(raw);
}

// Connecting, connected or reasserting: a tunnel is on its way up or running.
constexpr bool isActive(TunnelStatus status)
{
    return status == TunnelStatus::connecting || status == TunnelStatus::connected || status == TunnelStatus::reasserting;
}

} // namespace kelvra
