#pragma once
// The editor of the terminal configuration text (key = value lines): the plain code editor,
// always editable, without toolbar or check.

#include "ApplicationLibrary/foundation/KelvraBinding.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace kelvra {

class CodeEditTextView;

class GhosttyConfigEditorWrapperView : public QWidget {
    Q_OBJECT

public:
    explicit GhosttyConfigEditorWrapperView(KelvraBinding<QString> text, QWidget* parent = nullptr);

    // The factory the engine window hands to the terminal-configuration page.
    static std::function<QWidget*(KelvraBinding<QString>)> factory();

    CodeEditTextView* textView() const { return m_textView; }

private:
    CodeEditTextView* m_textView;
};

} // namespace kelvra
