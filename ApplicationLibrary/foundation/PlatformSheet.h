#pragma once
// The window-modal sheet of the engine screens: the content inside a navigation stack of at
// least the sheet's minimum size, the window title following the stack's page title (or the
// heading of a titled container, or what its content calls itself). It opens
// at the size its content asks for (within two thirds of the screen, as any window) and keeps
// it: a window manager then offers neither resizing nor maximising, as for a dialog of its
// window. Closing it by any means (Escape, the window's close button, the content calling
// dismiss) ends it with finished().

#include "ApplicationLibrary/foundation/PlatformSheetSize.h"

#include <QDialog>

namespace kelvra {

class NavigationStackCompat;

class PlatformSheet : public QDialog {
    Q_OBJECT

public:
    // Takes ownership of `content`; `parent` is the widget whose window the sheet belongs to.
    PlatformSheet(QWidget* content, PlatformSheetSize size, QWidget* parent);

    NavigationStackCompat* stack() const { return m_stack; }
    PlatformSheetSize sheetSize() const { return m_size; }

    // Closes the sheet that `inside` is shown in; false when it is in none.
    static bool dismiss(QWidget* inside);

    void setVisible(bool visible) override;

private:
    void showTitle();

    NavigationStackCompat* m_stack = nullptr;
    PlatformSheetSize m_size;
};

} // namespace kelvra
