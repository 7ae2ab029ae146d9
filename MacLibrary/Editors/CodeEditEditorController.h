#pragma once
// Undo, redo and insertion for controls outside a code editor, and whether undo and redo are
// possible now. The controller only points at the text view it is attached to; nothing
// happens (and both flags read false) while none is.

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>

namespace kelvra {

class CodeEditEditorController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoStateChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoStateChanged)

public:
    explicit CodeEditEditorController(QObject* parent = nullptr);

    QPlainTextEdit* textView() const { return m_textView; }
    void attach(QPlainTextEdit* textView);

    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }

    void undo();
    void redo();
    // Replaces the selection with `symbol` (an insertion at the caret when nothing is
    // selected); the change notification of the text refreshes the flags.
    void insertSymbol(const QString& symbol);
    void updateUndoState();

Q_SIGNALS:
    void undoStateChanged();

private:
    QPointer<QPlainTextEdit> m_textView;
    bool m_canUndo = false;
    bool m_canRedo = false;
};

} // namespace kelvra
