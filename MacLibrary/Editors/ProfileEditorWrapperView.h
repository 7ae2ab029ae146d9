#pragma once
// The editor of a profile's JSON content: the code editor and, while editable, the editor
// toolbar (undo, redo, format, insert, error banner). The text is checked by the engine after
// each pause in the changes: by the owner's check when the owner hands one down (the content
// view's model), else by the wrapper's own. A read-only wrapper shows only the text.

#include "ApplicationLibrary/profiles/editors/ProfileEditorKey.h"

#include <QPointer>
#include <QWidget>

namespace kelvra {

class CodeEditEditorController;
class CodeEditTextView;
class ConfigurationValidation;
class EditorToolbarView;

class ProfileEditorWrapperView : public QWidget {
    Q_OBJECT

public:
    explicit ProfileEditorWrapperView(const ProfileEditorRequest& request, QWidget* parent = nullptr);

    // The factory the windows and pages hand down.
    static ProfileEditorFactory factory();

    CodeEditTextView* textView() const { return m_textView; }
    CodeEditEditorController* controller() const { return m_controller; }
    // Null when read-only.
    EditorToolbarView* toolbar() const { return m_toolbar; }
    ConfigurationValidation* validation() const { return m_validation; }

private:
    void textChanged();
    void formatConfiguration();
    void showFormatted(const QString& original, const QString& result);

    KelvraBinding<QString> m_text;
    bool m_editable;
    bool m_ownsValidation;
    QPointer<ConfigurationValidation> m_validation;
    CodeEditEditorController* m_controller;
    CodeEditTextView* m_textView;
    EditorToolbarView* m_toolbar = nullptr;
};

} // namespace kelvra
