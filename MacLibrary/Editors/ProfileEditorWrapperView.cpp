/*
 * Joins the code editor, its toolbar and a configuration check into one widget over a shared text
 * binding. Toolbar buttons act through the controller, whose state comes back to enable undo and
 * redo. Format goes to the check instead, and its result returns through showFormatted as an edit
 * of the text. The check comes from the request, or is created here, and only in the second case
 * does this widget schedule it on changes.
 */
#include "MacLibrary/Editors/ProfileEditorWrapperView.h"

#include "ApplicationLibrary/profiles/editors/ConfigurationValidation.h"
#include "ApplicationLibrary/profiles/editors/EditorToolbarView.h"
#include "MacLibrary/Editors/CodeEditEditorController.h"
#include "MacLibrary/Editors/CodeEditTextView.h"

#include <QVBoxLayout>

namespace kelvra {

// The initialisers run in the order the members are declared: m_controller must stay ahead of
// m_textView, which attaches itself to the controller while it is constructed.
ProfileEditorWrapperView::ProfileEditorWrapperView(const ProfileEditorRequest& request, QWidget* parent)
    : QWidget(parent)
    , m_text(request.text)
    , m_editable(request.editable)
    , m_ownsValidation(!request.validation)
    , m_validation(request.validation ? request.validation.data() : new ConfigurationValidation(this))
    , m_controller(new CodeEditEditorController(this))
    , m_textView(new CodeEditTextView(request.text, request.editable, CodeLanguage::json, m_controller))
{
    setObjectName(QStringLiteral("profileEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_textView, 1);
    // Read-only stops here: m_toolbar stays null, and neither formatting nor checking is
    // connected.
    if (!m_editable) {
        return;
    }
    m_toolbar = new EditorToolbarView;
    layout->addWidget(m_toolbar);
    const auto showUndoState = [this] {
        m_toolbar->setCanUndo(m_controller->canUndo());
        m_toolbar->setCanRedo(m_controller->canRedo());
    };
    // The controller signals only changes, and the text view attached to it before this connection
    // existed, so the toolbar is given the present state once by hand.
    showUndoState();
    connect(m_controller, &CodeEditEditorController::undoStateChanged, this, showUndoState);
    connect(m_toolbar, &EditorToolbarView::undo, m_controller, &CodeEditEditorController::undo);
    connect(m_toolbar, &EditorToolbarView::redo, m_controller, &CodeEditEditorController::redo);
    connect(m_toolbar, &EditorToolbarView::insertSymbol, m_controller, &CodeEditEditorController::insertSymbol);
    connect(m_toolbar, &EditorToolbarView::format, this, &ProfileEditorWrapperView::formatConfiguration);
    connect(m_validation, &ConfigurationValidation::formatted, this, &ProfileEditorWrapperView::showFormatted);
    const auto showError = [this] {
        // A check handed in by the request is not owned here and may be destroyed first; the
        // QPointer then reads null and the banner is left as it is.
        if (m_validation) {
            m_toolbar->setConfigurationError(m_validation->configurationError());
        }
    };
    showError();
    connect(m_validation, &ConfigurationValidation::configurationErrorChanged, this, showError);
    connect(m_toolbar, &EditorToolbarView::dismissError, this, [this] {
        if (m_validation) {
            m_validation->dismissConfigurationError();
        }
    });
    if (m_ownsValidation) {
        m_text.onChange(this, [this] { textChanged(); });
        connect(m_textView, &CodeEditTextView::textChanged, this, &ProfileEditorWrapperView::textChanged);
    }
}

ProfileEditorFactory ProfileEditorWrapperView::factory()
{
    return [](const ProfileEditorRequest& request) -> QWidget* { return new ProfileEditorWrapperView(request); };
}

void ProfileEditorWrapperView::textChanged()
{
    // The owner's own writes and the editor's both arrive here; one schedule per change is
    // enough, and a second one only restarts the same pause.
    m_validation->schedule([text = m_text] { return text.value(); });
}

void ProfileEditorWrapperView::formatConfiguration()
{
    if (m_validation) {
        m_validation->requestFormat(m_text.value());
    }
}

void ProfileEditorWrapperView::showFormatted(const QString& original, const QString& result)
{
    // A result is used only while its source is still the current text. If the user asks to format
    // {"a":1} and types on to {"a":12} before the answer, the two differ and the result is
    // dropped, keeping the newer typing.
    if (m_text.value() == original) {
        // As an edit of the user's, so Undo brings the text before the formatting back.
        m_textView->replaceText(result);
    }
}

} // namespace kelvra
