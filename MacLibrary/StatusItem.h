#pragma once
// What the scene needs of the tray item (StatusBarController): shown or hidden with the
// showMenuBarExtra preference, its speed display set from menuBarExtraSpeedMode, and the
// one fact the close and quit policy depends on: whether the user can see it at all (the
// preference may be on while the desktop has no tray to show it in).

#include "Library/storage/MenuBarExtraSpeedMode.h"

#include <QString>

namespace kelvra {

class StatusItem {
public:
    virtual ~StatusItem() = default;

    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void setSpeedMode(MenuBarExtraSpeedMode mode) = 0;
    virtual void restartStatusStream() = 0;
    // Shown and hosted by a tray the user can see.
    virtual bool isVisible() const = 0;
    // A passing message from the item (the fallback of desktop notifications).
    virtual void showMessage(const QString& title, const QString& body) = 0;
};

} // namespace kelvra
