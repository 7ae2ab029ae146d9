#include "MacLibrary/Editors/CodeEditTextView.h"

#include "MacLibrary/Editors/CodeEditEditorController.h"

#include <QFontDatabase>
#include <QTextCursor>
#include <QTimer>

namespace kelvra {

CodeEditTextView::CodeEditTextView(KelvraBinding<QString> text, bool editable, CodeLanguage language,
                                   CodeEditEditorController* controller, QWidget* parent)
    : QPlainTextEdit(parent), m_text(std::move(text)), m_language(language), m_controller(controller)
{
    setObjectName(QStringLiteral("codeEditor"));
    // Plain text only; QPlainTextEdit makes no quote, dash or spelling substitutions.
    setTabChangesFocus(false);
    setUndoRedoEnabled(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    document()->setDocumentMargin(inset);
    setPlainText(m_text.value());
    // The loaded text is where undo starts.
    document()->clearUndoRedoStacks();
    setEditable(editable);
    connect(this, &QPlainTextEdit::textChanged, this, &CodeEditTextView::textDidChange);
    m_text.onChange(this, [this] { updateFromBinding(); });
    if (m_controller) {
        m_controller->attach(this);
    }
}

void CodeEditTextView::setEditable(bool editable) { setReadOnly(!editable); }

void CodeEditTextView::updateFromBinding()
{
    const QString value = m_text.value();
    if (toPlainText() != value) {
        setPlainText(value);
    }
    if (m_controller) {
        m_controller->updateUndoState();
    }
}

void CodeEditTextView::replaceText(const QString& text)
{
    if (toPlainText() == text) {
        return;
    }
    // Not setPlainText: that starts the undo history afresh.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
}

void CodeEditTextView::textDidChange()
{
    const QString current = toPlainText();
    if (m_text.value() != current) {
        m_text.setValue(current);
    }
    // After the document has settled its undo stack for this edit.
    QTimer::singleShot(0, this, [controller = m_controller] {
        if (controller) {
            controller->updateUndoState();
        }
    });
}

} // namespace kelvra
