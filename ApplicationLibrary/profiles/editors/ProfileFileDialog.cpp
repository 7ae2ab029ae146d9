/*
 * Asks for one file through an installed chooser if there is one, otherwise through the desktop's
 * dialog.
 */
#include "ApplicationLibrary/profiles/editors/ProfileFileDialog.h"

#include <QFileDialog>

namespace kelvra::ProfileFileDialog {
namespace {

// Built on first use, so setChooser works even during static initialisation.
Chooser& installed()
{
    static Chooser chooser;
    return chooser;
}

} // namespace

std::optional<QUrl> chooseFile(QWidget* parent, const QStringList& filters)
{
    if (installed()) {
        return installed()(parent, filters);
    }
    const QUrl chosen = QFileDialog::getOpenFileUrl(parent, QString(), QUrl(), filters.join(QStringLiteral(";;")));
    // A closed dialog gives an empty URL, which becomes no value.
    return chosen.isEmpty() ? std::nullopt : std::optional<QUrl>(chosen);
}

void setChooser(Chooser chooser) { installed() = std::move(chooser); }

} // namespace kelvra::ProfileFileDialog
