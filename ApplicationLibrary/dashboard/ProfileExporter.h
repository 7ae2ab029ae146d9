#pragma once
// The desktop's save dialog for a profile document: the document's name offered, the file
// filter of its content type ("Profile file (*.bpf)", "JSON file (*.json)"), and the bytes
// written whole where the user chose. Tests put a chooser of their own in place of the dialog.

#include "Library/storage/ProfileAnyExportDocument.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace kelvra::ProfileExporter {

// The path the user chose for `document`, or none when the dialog was closed.
using Chooser = std::function<std::optional<QString>(QWidget* parent, const ProfileAnyExportDocument& document)>;

// The dialog's filter for the document's content type.
QString nameFilter(const ProfileAnyExportDocument& document);
// Asks where to save and writes there. The failure of the write, or null when it was
// written or the user cancelled (no failure).
std::exception_ptr save(QWidget* parent, const ProfileAnyExportDocument& document);
// Replaces the dialog; an empty chooser brings the desktop's back.
void setChooser(Chooser chooser);

} // namespace kelvra::ProfileExporter
