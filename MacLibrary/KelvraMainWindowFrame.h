#pragma once
// The main window ("main") before any screen is in it: named, titled and sized, and never
// deleted by a close (the scene decides what a close does). The scene makes it when the
// window is first needed and fills it with the home at once.

#include <QSize>
#include <QString>

class QWidget;

namespace kelvra::KelvraMainWindowFrame {

inline const QString name = QStringLiteral("main");
constexpr QSize defaultSize { 920, 760 };
constexpr QSize minimumSize { 760, 640 };

// A new top-level window, hidden.
QWidget* make();
// Fills a window made by make() with `content`, which covers it from then on.
void setContent(QWidget* window, QWidget* content);

} // namespace kelvra::KelvraMainWindowFrame
