#pragma once
// Keeps the mouse wheel for scrolling: a wheel turned over a combo box, spin box or slider
// that does not have the keyboard focus goes on to what holds it (a page scrolls), and
// never changes the control's value. A control takes the wheel once the user gave it the
// focus (a click, Tab), and the wheel itself no longer gives focus. Main thread.

#include <QObject>

namespace kelvra {

class KelvraWheelGuard : public QObject {
    Q_OBJECT

public:
    // Guards every window of the application from now on; a second call changes nothing.
    static void install();

    // Whether `watched` would take the wheel now (not a guarded control, or one with focus).
    static bool takesWheel(const QObject* watched);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace kelvra
