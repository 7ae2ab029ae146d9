#pragma once
// Helpers of the report screen tests: report folders on disk, a navigation stack to show a
// page in, and pictures of pages for a person to look at.

#include "Library/storage/EngineReport.h"
#include "tests/foundation/RenderSupport.h"

#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace kelvra::test {

// Writes <report root>/<kind>/<id>/ with a metadata file dated `date` and the named files
// (each holding its name), plus the read marker when `read`; returns the folder.
QString makeReport(ReportType type, const QString& id, const QDateTime& date, const QStringList& files, bool read = false);

// Shows `page` in a navigation stack of the pages' size; the caller owns the stack.
inline QWidget* showInStack(QWidget* page) { return showInStack(page, QSize(560, 640)); }

// Keeps the window of `widget` as test-output/tools/<name>.png; answers the picture.
inline QImage savePicture(QWidget* widget, const QString& name) { return grabWindow(widget, QStringLiteral("tools"), name); }

// The alert box a report page shows now, or null.
QMessageBox* alertBox(QWidget* page);

// Runs the event loop until it is idle with the blocking pool drained: queued work,
// background file work and the page's refreshes have ended.
void settle();

} // namespace kelvra::test
