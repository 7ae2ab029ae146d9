#pragma once
// A controlled reconnect of a running tunnel, after something its engine profile depends on
// changed (the profile was already imported anew): restart the tunnel, then watch until the
// restarted tunnel is seen running, giving up after a deadline or as soon as a newer tunnel
// operation began. Every step goes to the journal under the reason's raw value. It keeps no
// state, never throws and touches no profile. Main thread.

#include "ApplicationLibrary/regions/KelvraReconnectReason.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>

#include <chrono>

namespace kelvra {

class TunnelControl;

namespace KelvraReconnectHelper {

struct Limits {
    // How long the restarted tunnel has to show up as running.
    std::chrono::milliseconds deadline { 20'000 };
    // The pause between two status reads while waiting.
    std::chrono::milliseconds pollInterval { 100 };
    // How long the restart request itself may take: kelvra-system answers within its own
    // limits, this one only makes sure the caller never waits for ever.
    std::chrono::milliseconds restartLimit { 45'000 };

    bool operator==(const Limits&) const = default;
};

// True when the tunnel was seen connected or reasserting after the restart, with a
// connected date other than the one it had before (so the old tunnel, still reported for a
// moment, never counts). False, after a journal line, in every other case; false without a
// line when no tunnel configuration is loaded.
QCoro::Task<bool> reconnect(TunnelControl& tunnel, KelvraReconnectReason reason, Limits limits = {},
    CancellationToken cancellation = {});

} // namespace KelvraReconnectHelper
} // namespace kelvra
