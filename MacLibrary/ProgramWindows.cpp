/*
 * Filters Qt's top-level widgets down to the program's own windows, by type and visibility.
 */
#include "MacLibrary/ProgramWindows.h"

#include <QApplication>
#include <QWidget>

namespace kelvra::ProgramWindows {

bool isProgramWindow(const QWidget* widget)
{
    // windowType() leaves out the hint flags, so a frameless dialog still counts.
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

QList<QWidget*> visible()
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isProgramWindow(widget) && widget->isVisible()) {
            windows.append(widget);
        }
    }
    return windows;
}

} // namespace kelvra::ProgramWindows
