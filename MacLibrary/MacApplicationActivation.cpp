/*
 * Hides the visible program windows on becoming an accessory and shows those still alive again on
 * the way back.
 */
#include "MacLibrary/MacApplicationActivation.h"

#include "MacLibrary/ProgramWindows.h"

namespace kelvra {

bool MacApplicationActivation::setAccessory(bool accessory, const QWidget* mainWindow)
{
    if (accessory == m_accessory) {
        return false;
    }
    m_accessory = accessory;
    if (accessory) {
        m_hiddenByAccessory.clear();
        for (QWidget* widget : ProgramWindows::visible()) {
            m_hiddenByAccessory.append(widget);
            widget->hide();
        }
        return true;
    }
    // The member is emptied before any show() runs; a window deleted while hidden reads as null
    // here and is skipped.
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hiddenByAccessory, {});
    for (const QPointer<QWidget>& widget : hidden) {
        if (widget && widget != mainWindow) {
            widget->show();
        }
    }
    return true;
}

} // namespace kelvra
