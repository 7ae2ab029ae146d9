#pragma once
// Turns the key events of a terminal view into kit key events, text for the kit, or, for a
// few keys of an in-memory session, bytes handed straight to the host. One per view; main
// thread only.

#include "GhosttyTerminal/TerminalKitTypes.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QKeyEvent;

namespace kelvra {

class AppTerminalView;
class TerminalTextInputHandler;

class TerminalKeyEventHandler {
public:
    explicit TerminalKeyEventHandler(AppTerminalView* view);
    ~TerminalKeyEventHandler();

    TerminalTextInputHandler* inputMethodHandler() const { return m_inputMethodHandler.get(); }

    void keyDown(const QKeyEvent& event);
    void keyUp(const QKeyEvent& event);
    // A press or release of a modifier key (Shift, Control, Alt, Meta, Caps Lock).
    void flagsChanged(const QKeyEvent& event, bool pressed);

    // The text of an event for the kit: none for no text or a lone function-key character;
    // a control character becomes the key it was made from (Ctrl+C gives "c").
    static std::optional<QString> terminalText(const QKeyEvent& event);
    static bool isModifierKey(int key);
    // The bytes of a direct-input key without modifiers, as the kit's table has them.
    static QByteArray directInputTableBytes(int key);

private:
    // Sends one key record to the kit with the debug line every key event writes.
    void send(int action, const QKeyEvent& event, quint32 mods, std::optional<QString> text, bool composing,
        quint32 unshiftedCodepoint);
    bool handleDirectInput(const QKeyEvent& event);

    QPointer<AppTerminalView> m_view;
    std::unique_ptr<TerminalTextInputHandler> m_inputMethodHandler;
};

} // namespace kelvra
