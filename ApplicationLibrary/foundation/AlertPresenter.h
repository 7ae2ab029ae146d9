#pragma once
// Shows a screen's optional alert (AlertState) as a window-modal message box over the
// screen's window, the way every product and engine screen reports a failure. The title
// and the button labels are looked up in the text tables by their English words; the
// message is shown as plain text. Ending the box clears the alert first, then runs the
// chosen button's action and the alert's dismiss handler. A new alert while the box is
// open replaces its content; an alert cleared elsewhere closes the box without actions.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/core/AlertState.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QAbstractButton;
class QMessageBox;
class QWidget;

namespace kelvra {

class AlertPresenter : public QObject {
    Q_OBJECT

public:
    using Reader = std::function<std::optional<AlertState>()>;
    using Clearer = std::function<void()>;

    // `host` is any widget of the screen; the presenter lives as its child.
    AlertPresenter(QWidget* host, Reader read, Clearer clear);

    // Follows a model with alert(), setAlert() and alertChanged() (BaseViewModel,
    // ExtensionEnvironments, ...): the box shows whenever the model's alert is set.
    template <typename Model>
    static AlertPresenter* attach(QWidget* host, Model* model)
    {
        QPointer<Model> guarded(model);
        auto* presenter = new AlertPresenter(
            host, [guarded]() -> std::optional<AlertState> { return guarded ? guarded->alert() : std::nullopt; },
            [guarded] {
                if (guarded) {
                    guarded->setAlert(std::nullopt);
                }
            });
        QObject::connect(model, &Model::alertChanged, presenter, &AlertPresenter::update);
        presenter->update();
        return presenter;
    }

    // Shows the current alert, or closes the box when there is none.
    void update();
    // The open box, or null.
    QMessageBox* box() const;

private:
    void fill(const AlertState& alert);
    void finish(QAbstractButton* clicked);

    QPointer<QWidget> m_host;
    Reader m_read;
    Clearer m_clear;
    QPointer<QMessageBox> m_box;
    std::optional<AlertState> m_shown;
};

} // namespace kelvra
