#pragma once
// Whether the program is an accessory (tray only, after it was hidden to the tray) or
// regular (showing windows). Becoming an accessory hides every program window; becoming
// regular again shows the ones it hid, except the main window, which comes back through
// showMainWindow() (that also activates it).

#include <QList>
#include <QPointer>
#include <QWidget>

namespace kelvra {

class MacApplicationActivation {
public:
    bool isAccessory() const { return m_accessory; }
    // False when the program already was (or was not) an accessory.
    bool setAccessory(bool accessory, const QWidget* mainWindow);

private:
    bool m_accessory = false;
    // The windows hiding to the tray took away, shown again when the program comes back.
    QList<QPointer<QWidget>> m_hiddenByAccessory;
};

} // namespace kelvra
