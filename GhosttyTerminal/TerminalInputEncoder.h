#pragma once
// Turns what the user does into the bytes a terminal program expects: keys (with Control,
// Alt and the keypad as terminals have always sent them), typed and pasted text (bracketed
// when the program asked for it), pointer reports and the wheel. Also names the kit's own key
// bindings. The bytes go to the terminal's host output. Main thread only.

#include "GhosttyTerminal/TerminalKitTypes.h"

#include <QByteArray>
#include <QString>

#include <vterm.h>

#include <optional>

namespace kelvra {

class TerminalHostOutput;

// What a binding of the kit does.
enum class TerminalBinding { copyToClipboard, pasteFromClipboard, selectAll, scrollPageUp, scrollPageDown };

class TerminalInputEncoder {
public:
    // `vterm` and `output` outlive the encoder.
    TerminalInputEncoder(VTerm* vterm, TerminalHostOutput& output);

    // The binding a key press makes; none for a release or a key without one.
    static std::optional<TerminalBinding> bindingFor(const TerminalKitKeyEvent& event);
    // The binding the kit calls by this name ("copy_to_clipboard", …).
    static std::optional<TerminalBinding> bindingNamed(const QString& name);
    static bool isModifierKey(quint32 keycode);
    static VTermModifier vtermModifiers(quint32 mods);

    // A key press that is no binding; answers whether it made bytes.
    bool key(const TerminalKitKeyEvent& event);
    // Text typed with `mods` held; answers whether it made bytes.
    bool text(const QString& text, quint32 mods);
    // The bytes of a key the view may hand straight to the host; empty for other keys.
    QByteArray directKey(quint32 keycode);
    void paste(const QString& text);

    // Pointer reports, for a program that asked for them: row and column on the screen.
    void mouseMove(int row, int column, quint32 mods);
    // `button` is the kit's.
    void mouseButton(int button, bool pressed, quint32 mods);
    // `lines` wheel steps up (positive) or down: wheel reports when `reporting`, else arrow
    // keys (a full-screen program without pointer reports); at most 20 a time.
    void wheel(int lines, bool reporting, quint32 mods);

private:
    VTerm* m_vterm;
    TerminalHostOutput& m_output;
};

} // namespace kelvra
