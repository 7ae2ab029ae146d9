/*
 * Forwards undo, redo and insertion to the attached text view and caches its undo state for the
 * two properties. attach, undo and redo each end in updateUndoState, which asks the document
 * afresh.
 */
#include "MacLibrary/Editors/CodeEditEditorController.h"

#include <QTextDocument>

namespace kelvra {

CodeEditEditorController::CodeEditEditorController(QObject* parent) : QObject(parent) {}

void CodeEditEditorController::attach(QPlainTextEdit* textView)
{
    m_textView = textView;
    updateUndoState();
}

void CodeEditEditorController::undo()
{
    if (m_textView) {
        m_textView->undo();
    }
    updateUndoState();
}

void CodeEditEditorController::redo()
{
    if (m_textView) {
        m_textView->redo();
    }
    updateUndoState();
}

void CodeEditEditorController::insertSymbol(const QString& symbol)
{
    if (m_textView) {
        m_textView->textCursor().insertText(symbol);
    }
}

void CodeEditEditorController::updateUndoState()
{
    QTextDocument* document = m_textView ? m_textView->document() : nullptr;
    const bool canUndo = document && document->isUndoAvailable();
    const bool canRedo = document && document->isRedoAvailable();
    if (canUndo != m_canUndo || canRedo != m_canRedo) {
        // Both flags are stored before the signal, so a slot reading canUndo or canRedo sees the
        // new pair.
        m_canUndo = canUndo;
        m_canRedo = canRedo;
        Q_EMIT undoStateChanged();
    }
}

} // namespace kelvra
