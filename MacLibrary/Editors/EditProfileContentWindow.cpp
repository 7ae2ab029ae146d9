/*
 * Hosts one profile content view in a window and decides when that window may close. Escape enters
 * through requestClose and an ordinary close through closeEvent; with unsaved changes both lead to
 * showDiscardAlert, whose buttons discard, save or leave things as they are. m_allowClose carries
 * the decision into closeEvent: it is raised just before close() and lowered once a close is
 * accepted. A save chosen in the box runs in m_save and returns through saveEnded, which closes
 * the window only if the model has no alert.
 */
#include "MacLibrary/Editors/EditProfileContentWindow.h"

#include "ApplicationLibrary/foundation/ActionRun.h"
#include "ApplicationLibrary/profiles/editors/EditProfileContentView.h"
#include "ApplicationLibrary/profiles/editors/EditProfileContentViewModel.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"

#include <QAction>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvra {

EditProfileContentWindow::EditProfileContentWindow(std::optional<EditProfileContentContext> context,
                                                   ProfileEditorFactory editorFactory, QWidget* parent)
    : QWidget(parent), m_context(context), m_readOnly(context && context->readOnly), m_save(new ActionRun(this))
{
    connect(m_save, &ActionRun::finished, this, &EditProfileContentWindow::saveEnded);
    setObjectName(groupName);
    setMinimumSize(minimumContentSize);
    m_view = new EditProfileContentView(context, std::move(editorFactory));
    setWindowTitle(m_view->windowTitle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    if (!m_readOnly) {
        QAction* save = m_view->primaryAction();
        save->setShortcut(QKeySequence::Save);
        save->setShortcutContext(Qt::WindowShortcut);
        // A QAction's shortcut works only through a widget the action was added to; adding it to
        // the window makes Ctrl+S work wherever the focus is inside it.
        addAction(save);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("editProfileContent.escape"));
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &EditProfileContentWindow::requestClose);
}

EditProfileContentViewModel* EditProfileContentWindow::viewModel() const { return m_view->viewModel(); }

void EditProfileContentWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_context) {
        // Nothing to show: the window goes as soon as it appears.
        QTimer::singleShot(0, this, [this] {
            m_allowClose = true;
            close();
        });
    }
}

void EditProfileContentWindow::requestClose()
{
    EditProfileContentViewModel* model = viewModel();
    // A missing model counts as unchanged, so there is nothing to ask about. The flag is raised
    // before close() because that call runs closeEvent.
    if (m_readOnly || !model || !model->isChanged()) {
        m_allowClose = true;
        close();
        return;
    }
    showDiscardAlert();
}

void EditProfileContentWindow::closeEvent(QCloseEvent* event)
{
    EditProfileContentViewModel* model = viewModel();
    // With edited text and the flag down, the close is refused. After "Don't Save" the flag is up,
    // so the same edited text no longer holds the window and the model is reset below.
    if (!m_allowClose && !m_readOnly && model && model->isChanged()) {
        event->ignore();
        // Raised after the refusal is returned, never inside the close.
        QTimer::singleShot(0, this, &EditProfileContentWindow::showDiscardAlert);
        return;
    }
    event->accept();
    if (model) {
        model->reset();
    }
    // The permission holds for one close only; if the window is shown again and edited, the next
    // close asks again.
    m_allowClose = false;
}

void EditProfileContentWindow::showDiscardAlert()
{
    // Repeated close attempts while the box is open add no second one. The QPointer turns null
    // when the box is deleted, which lets a later attempt ask again.
    if (m_discardAlert) {
        return;
    }
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("unsavedChanges"));
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(ProfileWords::standard(QStringLiteral("Unsaved Changes")));
    box->setText(ProfileWords::standard(QStringLiteral("Unsaved Changes")));
    box->setInformativeText(ProfileWords::standard(QStringLiteral("Do you want to save the changes you made?")));
    const auto label = [](const char* english) {
        // Button text treats a single "&" as the mark of a mnemonic, so a translated "A & B"
        // becomes "A && B" here and shows as "A & B".
        return ProfileWords::standard(QLatin1String(english)).replace(QLatin1Char('&'), QStringLiteral("&&"));
    };
    QPushButton* discard = box->addButton(label("Don't Save"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("unsavedChanges.discard"));
    QPushButton* cancel = box->addButton(label("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("unsavedChanges.cancel"));
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    if (!m_readOnly) {
        QPushButton* save = box->addButton(label("Save"), QMessageBox::AcceptRole);
        save->setObjectName(QStringLiteral("unsavedChanges.save"));
        box->setDefaultButton(save);
    }
    // The chosen button is known by its object name, read before the box is released. Cancel and
    // Escape match neither branch, so the window stays open with its changes. deleteLater is
    // needed because the box is still emitting this signal.
    connect(box, &QMessageBox::finished, this, [this, box] {
        const QString chosen = box->clickedButton() ? box->clickedButton()->objectName() : QString();
        box->deleteLater();
        if (chosen == QLatin1String("unsavedChanges.discard")) {
            discardAndClose();
        } else if (chosen == QLatin1String("unsavedChanges.save")) {
            saveAndClose();
        }
    });
    m_discardAlert = box;
    box->open();
}

void EditProfileContentWindow::discardAndClose()
{
    m_allowClose = true;
    close();
}

void EditProfileContentWindow::saveAndClose()
{
    // The model is captured weakly, since it may be destroyed before the action gets to use it.
    m_save->start([model = QPointer<EditProfileContentViewModel>(viewModel())] {
        return whileAlive(model, &EditProfileContentViewModel::saveContent);
    });
}

void EditProfileContentWindow::saveEnded()
{
    // A failed save leaves its alert: the window stays open and shows it.
    EditProfileContentViewModel* model = viewModel();
    if (model && !model->hasAlert()) {
        m_allowClose = true;
        close();
    }
}

} // namespace kelvra
