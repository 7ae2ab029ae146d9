#pragma once
// The desktop's file dialog for opening one file, as the profile screens ask for it: a title
// and name filters in order; the chosen file, or none when the user closed it. Tests put a
// chooser of their own in its place.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace kelvra::ProfileFileDialog {

using Chooser = std::function<std::optional<QUrl>(QWidget* parent, const QStringList& filters)>;

std::optional<QUrl> chooseFile(QWidget* parent, const QStringList& filters);
// Replaces the dialog; an empty chooser brings the desktop's back.
void setChooser(Chooser chooser);

} // namespace kelvra::ProfileFileDialog
