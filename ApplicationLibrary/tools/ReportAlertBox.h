#pragma once
// Shows a report page's optional alert as a window-modal message box over the page and
// clears the alert when the box is closed. A stand-in until the shell's alert presenter
// serves every screen: the report pages need nothing more of it.

#include "Library/core/AlertState.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace kelvra::ReportAlertBox {

// The open box of `host`, or null.
QMessageBox* openBox(QWidget* host);

// Shows `alert` over `host`; `clear` runs when the box is closed.
void show(QWidget* host, const AlertState& alert, std::function<void()> clear);

// Follows a model with alert(), setAlert() and alertChanged().
template <typename Model>
void attach(QWidget* host, Model* model)
{
    QPointer<Model> guarded(model);
    QObject::connect(model, &Model::alertChanged, host, [host, guarded] {
        if (guarded && guarded->alert()) {
            show(host, *guarded->alert(), [guarded] {
                if (guarded) {
                    guarded->setAlert(std::nullopt);
                }
            });
        }
    });
}

} // namespace kelvra::ReportAlertBox
