#include "ApplicationLibrary/foundation/KelvraWheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>

namespace kelvra {
namespace {

// Controls whose value the wheel changes; a scroll bar's value is the scrolling itself.
QWidget* guardedControl(QObject* object)
{
    if (qobject_cast<QComboBox*>(object) || qobject_cast<QAbstractSpinBox*>(object)) {
        return static_cast<QWidget*>(object);
    }
    if (qobject_cast<QAbstractSlider*>(object) && !qobject_cast<QScrollBar*>(object)) {
        return static_cast<QWidget*>(object);
    }
    return nullptr;
}

} // namespace

void KelvraWheelGuard::install()
{
    static KelvraWheelGuard* guard = nullptr;
    if (guard || !qApp) {
        return;
    }
    guard = new KelvraWheelGuard(qApp);
    qApp->installEventFilter(guard);
}

bool KelvraWheelGuard::takesWheel(const QObject* watched)
{
    const QWidget* control = guardedControl(const_cast<QObject*>(watched));
    return !control || control->hasFocus();
}

bool KelvraWheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* control = nullptr;
    switch (event->type()) {
    case QEvent::Polish:
        // Otherwise the wheel focuses the control first and then turns its value.
        control = guardedControl(watched);
        if (control && control->focusPolicy() == Qt::WheelFocus) {
            control->setFocusPolicy(Qt::StrongFocus);
        }
        return false;
    case QEvent::Wheel:
        if (takesWheel(watched)) {
            return false;
        }
        // Not taken: the application hands an ignored wheel to the control's parent.
        event->ignore();
        return true;
    default:
        return false;
    }
}

} // namespace kelvra
