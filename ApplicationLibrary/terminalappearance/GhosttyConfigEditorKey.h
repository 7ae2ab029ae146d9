#pragma once
// The editor factory a window hands down to the custom terminal configuration editor: a
// function that builds an editor widget for a binding to the text. A widget installs it for
// everything shown inside it; a page reads the nearest one among its ancestors, or none.

#include "ApplicationLibrary/foundation/KelvraBinding.h"

#include <QString>

#include <functional>

class QWidget;

namespace kelvra::GhosttyConfigEditorKey {

using Factory = std::function<QWidget*(KelvraBinding<QString>)>;

// Installs `factory` (none removes it) for `host` and the widgets inside it.
void install(QWidget* host, Factory factory);
// The factory installed on `widget` or its nearest ancestor that has one; none otherwise.
Factory read(const QWidget* widget);

} // namespace kelvra::GhosttyConfigEditorKey
