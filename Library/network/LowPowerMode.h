#pragma once
// Whether the desktop runs in its power-saving mode: the active profile of the power
// profiles service (power-profiles-daemon) on the system bus is "power-saver". Off when no
// such service answers within half a second. Any thread.

namespace kelvra::LowPowerMode {

bool isEnabled();

} // namespace kelvra::LowPowerMode
