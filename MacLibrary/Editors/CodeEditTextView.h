#pragma once
// The plain-text code editor of the engine screens, bound both ways to a text: every edit
// writes the text back at once, and a new value from the owner replaces the whole text only
// when it differs (so typing never moves the caret). System fixed font, 6 px inset, no
// automatic substitutions, no colouring; JSON and TOML look the same.

#include "ApplicationLibrary/foundation/KelvraBinding.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace kelvra {

class CodeEditEditorController;

enum class CodeLanguage { json, toml };

class CodeEditTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int inset = 6;

    // `controller` (optional, not owned) is attached to this view and refreshed after every
    // change.
    CodeEditTextView(KelvraBinding<QString> text, bool editable, CodeLanguage language,
                     CodeEditEditorController* controller = nullptr, QWidget* parent = nullptr);

    CodeLanguage language() const { return m_language; }
    void setEditable(bool editable);
    // Takes the binding's current value: replaces the text only when it differs.
    void updateFromBinding();
    // Replaces the whole text as one edit the user can undo (Format), and tells the binding.
    void replaceText(const QString& text);

private:
    void textDidChange();

    KelvraBinding<QString> m_text;
    CodeLanguage m_language;
    QPointer<CodeEditEditorController> m_controller;
};

} // namespace kelvra
