#pragma once
// The top-level widgets the user sees as the program's windows: windows and dialogs, not
// menus, tool tips or the tray's own popups.

#include <QList>

class QWidget;

namespace kelvra::ProgramWindows {

bool isProgramWindow(const QWidget* widget);
// The program's windows now shown.
QList<QWidget*> visible();

} // namespace kelvra::ProgramWindows
