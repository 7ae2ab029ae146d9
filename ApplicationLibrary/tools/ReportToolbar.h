#pragma once
// The toolbar of a report page: a row of tool buttons on the trailing side above the page,
// standing in for the window toolbar items of the engine window. Labels are looked up in
// the word tables; destructive items are drawn in the error colour.

#include <QString>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace kelvra::ReportToolbar {

QWidget* make(QWidget* parent);
// Removes every item.
void clear(QWidget* toolbar);
// An icon-and-text button at the trailing end.
QToolButton* button(QWidget* toolbar, const QString& english, const QString& symbol, bool destructive = false);
// The "Others" menu button (symbol "line.3.horizontal.circle") with an empty menu.
QToolButton* othersMenu(QWidget* toolbar);
// A menu item; destructive ones in the error colour.
QAction* addItem(QMenu* menu, const QString& english, const QString& symbol, bool destructive = false);

} // namespace kelvra::ReportToolbar
