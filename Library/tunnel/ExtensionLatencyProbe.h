#pragma once
// The tunnel host's side of a latency probe: a TCP handshake with the requested host and
// port, answered with the request's ids echoed. Runs on the calling thread's event loop.

#include "Library/tunnel/KelvraLatencyProbe.h"

#include <functional>

namespace kelvra::ExtensionLatencyProbe {

// The time limit is the request's timeoutMs, taken as 1 to 2000 ms.
void measure(const KelvraLatencyProbeRequest& request, std::function<void(const KelvraLatencyProbeResponse&)> done);

} // namespace kelvra::ExtensionLatencyProbe
