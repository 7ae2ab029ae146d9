#pragma once
// The input method side of a terminal view: composing (marked) text goes to the kit's
// preedit, committed text to the surface as text. One per view; main thread only.

#include "GhosttyTerminal/TerminalMarkedTextState.h"

#include <QPointer>

class QInputMethodEvent;

namespace kelvra {

class AppTerminalView;

class TerminalTextInputHandler {
public:
    explicit TerminalTextInputHandler(AppTerminalView* view);

    const TerminalMarkedTextState& markedTextState() const { return m_markedTextState; }
    bool hasMarkedText() const { return m_markedTextState.hasMarkedText(); }

    // One input-method event: its committed text, then its composing text.
    void handle(const QInputMethodEvent& event);

    void insertText(const QString& text);
    void setMarkedText(const QString& text, TerminalTextRange selectedRange);
    void unmarkText();
    // Hands the marked text to the kit's preedit, or (when asked) clears the preedit.
    void syncPreedit(bool clearIfNeeded);
    TerminalTextRange markedRange() const;
    TerminalTextRange selectedRange() const;
    // The part of the marked text in `proposed`, clamped into it; `actual` gets the range used.
    std::optional<QString> attributedSubstring(TerminalTextRange proposed, TerminalTextRange* actual) const;

private:
    QPointer<AppTerminalView> m_view;
    TerminalMarkedTextState m_markedTextState;
};

} // namespace kelvra
