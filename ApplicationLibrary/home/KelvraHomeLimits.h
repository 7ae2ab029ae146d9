#pragma once
// Every interval and time limit of the home screen in one record, so tests can shorten
// them. The defaults are the product's.

#include "ApplicationLibrary/regions/KelvraReconnectHelper.h"

#include <chrono>

namespace kelvra {

struct KelvraHomeLimits {
    // The splash gives way after this long even when the regions are still loading.
    std::chrono::milliseconds bootstrapTimeout { 7'000 };
    // The region list is refreshed this often while the window shows the home.
    std::chrono::milliseconds visibleRefreshInterval { 10'000 };
    // How often a hidden window is looked at again.
    std::chrono::milliseconds hiddenWindowPoll { 1'000 };
    // The tick that copies the tunnel host's engine state and feeds the data-plane monitor.
    std::chrono::milliseconds tick { 1'000 };
    // After a start: this many waits of this length for the tunnel to leave "disconnected".
    int startWatchPolls = 150;
    std::chrono::milliseconds startWatchInterval { 100 };
    KelvraReconnectHelper::Limits reconnect;

    bool operator==(const KelvraHomeLimits&) const = default;
};

} // namespace kelvra
