#pragma once
// How the screens that show a profile's configuration text get their editor: the window or
// page that owns the content hands down a factory; with none, the reader shows its own plain
// fallback. The factory gets the text as a binding (a constant one when read-only), whether
// the text may be edited, and the owner's check of the text when the owner checks it itself
// (then the editor shows that check's error and starts none of its own).

#include "ApplicationLibrary/foundation/KelvraBinding.h"
#include "ApplicationLibrary/profiles/editors/ConfigurationValidation.h"

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace kelvra {

struct ProfileEditorRequest {
    KelvraBinding<QString> text;
    bool editable = true;
    QPointer<ConfigurationValidation> validation;
};

// Returns a new widget; the caller takes it over and gives it all the room it has.
using ProfileEditorFactory = std::function<QWidget*(const ProfileEditorRequest& request)>;

// The readers' fallback: a plain text editor in the system fixed font with a small inset,
// bound like the factory's editors.
QWidget* fallbackProfileEditor(const ProfileEditorRequest& request);

} // namespace kelvra
