#pragma once
// A measured grid together with the backing scale it was measured at.

#include "GhosttyTerminal/TerminalGridMetrics.h"

namespace kelvra {

struct TerminalViewportMetrics {
    TerminalGridMetrics surfaceSize;
    double scale = 1.0;

    friend bool operator==(const TerminalViewportMetrics&, const TerminalViewportMetrics&) = default;
};

} // namespace kelvra
