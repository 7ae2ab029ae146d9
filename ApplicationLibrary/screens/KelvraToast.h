#pragma once
// Toasts of a product screen: a banner at the top of the screen for as long as the screen's
// toast text is present. Each change to a new text starts a two-second wait after which the
// text is cleared, if it is still that text; a text that is already there when the toast is
// put on the screen stays until it changes. The banner slides and fades in and out and lets
// every click through to the screen.

#include <QObject>
#include <QWidget>

#include <chrono>
#include <functional>

namespace kelvra {

class KelvraToastText;

// Runs `action` once after `delay`, unless `context` is gone by then.
using KelvraDelayScheduler = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> action)>;

struct KelvraToastTiming {
    static constexpr std::chrono::milliseconds visibleFor {2000};
    static constexpr std::chrono::milliseconds animation {200};
    static constexpr int sideMargin = 24;
    static constexpr int topMargin = 8;
};

// Lays the toast over `screen` (and keeps it there as the screen changes size), bound to
// `message`, which the screen owns. `scheduler` runs the two-second waits; empty means the
// event loop's timers. Returns the overlay, a child of `screen`.
QWidget* kelvraToast(QWidget* screen, KelvraToastText* message, KelvraDelayScheduler scheduler = {});

} // namespace kelvra
