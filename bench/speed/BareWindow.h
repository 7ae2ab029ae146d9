#pragma once
// The limit of the start-up benchmarks: a bare Qt Widgets window (bench_bare_window) of a
// given size, started in the desktop session, its first frame and its memory once idle.

#include <QByteArray>

namespace kelvra::bench {

class DesktopSession;

struct BareWindowRun {
    // Negative when it showed nothing.
    double firstFrameMs = -1;
    double idleResidentBytes = 0;
};

// `size`: "<width>x<height>", as kelvra's first-paint report gives its window's.
BareWindowRun runBareWindow(const DesktopSession& session, const QByteArray& size);

} // namespace kelvra::bench
