/*
 * Builds a plain text editor and keeps it and the text binding equal in both directions.
 */
#include "ApplicationLibrary/profiles/editors/ProfileEditorKey.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace kelvra {

QWidget* fallbackProfileEditor(const ProfileEditorRequest& request)
{
    auto* editor = new QPlainTextEdit;
    editor->setObjectName(QStringLiteral("profileEditor.fallback"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    editor->setFont(font);
    editor->setReadOnly(!request.editable);
    editor->setPlainText(request.text.value());
    editor->document()->setDocumentMargin(8);
    KelvraBinding<QString> text = request.text;
    // Connected after the first setPlainText, so filling the editor does not write to the binding.
    // The comparisons here and in onChange end the echo: an outside change sets the editor,
    // textChanged fires, both texts are equal and nothing is written back.
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, [editor, text] {
        if (text.value() != editor->toPlainText()) {
            text.setValue(editor->toPlainText());
        }
    });
    text.onChange(editor, [editor, text] {
        if (editor->toPlainText() != text.value()) {
            editor->setPlainText(text.value());
        }
    });
    return editor;
}

} // namespace kelvra
