/*
 * Turns keys, text, pastes and pointer events into terminal bytes by two routes. Named keys,
 * pointer reports and paste markers go through libvterm, which knows the modes the program has set
 * and writes back into the host output attached to it; plain text and Control bytes are appended
 * to that output directly. Both routes fill the same buffer, so the order of calls here is the
 * order of the bytes. Nothing here flushes, so the bytes wait until the owner of the output does.
 * The binding lookups are separate and make no bytes.
 */
#include "GhosttyTerminal/TerminalInputEncoder.h"

#include "GhosttyTerminal/TerminalHostOutput.h"
#include "GhosttyTerminal/TerminalInputModifiers.h"

#include <QList>

#include <algorithm>
#include <cstdlib>

namespace kelvra {

namespace {

namespace Code = TerminalKitCode;
namespace Mods = TerminalInputModifiers;

// The modifiers a binding must match exactly. Caps Lock and keypad bits are left out, so
// Ctrl+Shift+C still copies with Caps Lock on.
constexpr quint32 bindingMods = Mods::shift | Mods::control | Mods::option | Mods::command;

// Command has no libvterm counterpart and is dropped, as are the Caps Lock, keypad and right-hand
// bits.
VTermModifier modifierBits(quint32 mods)
{
    int out = VTERM_MOD_NONE;
    if (mods & Mods::shift) {
        out |= VTERM_MOD_SHIFT;
    }
    if (mods & Mods::control) {
        out |= VTERM_MOD_CTRL;
    }
    if (mods & Mods::option) {
        out |= VTERM_MOD_ALT;
    }
    return VTermModifier(out);
}

// VTERM_KEY_NONE means the key has no code of its own here and must travel as text. The keypad
// flag matters only for Enter, digits and operators; arrows and the like map the same with or
// without it.
VTermKey vtermKey(quint32 keycode, bool keypad)
{
    switch (keycode) {
    case Qt::Key_Return:
        return VTERM_KEY_ENTER;
    case Qt::Key_Enter:
        return keypad ? VTERM_KEY_KP_ENTER : VTERM_KEY_ENTER;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab. It maps to plain Tab because the Shift modifier passed
    // along tells libvterm to make the back-tab sequence.
    case Qt::Key_Backtab:
        return VTERM_KEY_TAB;
    case Qt::Key_Backspace:
        return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape:
        return VTERM_KEY_ESCAPE;
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    default:
        break;
    }
    if (keycode >= Qt::Key_F1 && keycode <= Qt::Key_F35) {
        // Function keys count from 1: F5 is Key_F1 + 4, so it becomes function 5.
        return VTermKey(VTERM_KEY_FUNCTION(int(keycode - Qt::Key_F1) + 1));
    }
    if (keypad) {
        if (keycode >= Qt::Key_0 && keycode <= Qt::Key_9) {
            // Relies on both enumerations listing the ten digits in a row: Key_7 is 7 past Key_0
            // and gives VTERM_KEY_KP_7.
            return VTermKey(VTERM_KEY_KP_0 + int(keycode - Qt::Key_0));
        }
        switch (keycode) {
        case Qt::Key_Asterisk:
            return VTERM_KEY_KP_MULT;
        case Qt::Key_Plus:
            return VTERM_KEY_KP_PLUS;
        case Qt::Key_Comma:
            return VTERM_KEY_KP_COMMA;
        case Qt::Key_Minus:
            return VTERM_KEY_KP_MINUS;
        case Qt::Key_Period:
            return VTERM_KEY_KP_PERIOD;
        case Qt::Key_Slash:
            return VTERM_KEY_KP_DIVIDE;
        case Qt::Key_Equal:
            return VTERM_KEY_KP_EQUAL;
        default:
            break;
        }
    }
    return VTERM_KEY_NONE;
}

// The keys whose bytes the view may hand straight to the host.
bool isDirectInputKey(quint32 keycode)
{
    // These are the same keys as in TerminalKeyEventHandler::directInputTableBytes; change both
    // together. A key absent here gets an empty answer from directKey.
    switch (keycode) {
    case Qt::Key_Tab:
    case Qt::Key_Backspace:
    case Qt::Key_Home:
    case Qt::Key_PageUp:
    case Qt::Key_Delete:
    case Qt::Key_End:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Up:
        return true;
    default:
        return false;
    }
}

bool isModifier(quint32 keycode)
{
    switch (keycode) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// The C0 byte a character makes with Control, as terminals have always sent it.
std::optional<char> controlByte(char32_t ch)
{
    // Letters count from 1: 'c' is 2 past 'a' and gives 0x03.
    if (ch >= U'a' && ch <= U'z') {
        return char(ch - U'a' + 1);
    }
    // Covers capitals and the symbols around them by their distance from '@': '[' is 0x5B - 0x40 =
    // 0x1B, the same byte as Escape.
    if (ch >= U'@' && ch <= U'_') {
        return char(ch - U'@');
    }
    switch (ch) {
    case U' ':
    case U'2':
    case U'`':
        return char(0);
    case U'3':
        return char(0x1b);
    case U'4':
        return char(0x1c);
    case U'5':
        return char(0x1d);
    case U'6':
    case U'~':
        return char(0x1e);
    case U'7':
    case U'/':
    case U'-':
        return char(0x1f);
    case U'8':
    case U'?':
        return char(0x7f);
    default:
        // No control byte exists, as for '1' or '9'; text() then leaves the encoding to libvterm.
        return std::nullopt;
    }
}

struct KeyBinding {
    quint32 keycode;
    quint32 mods;
    TerminalBinding binding;
};

constexpr KeyBinding keyBindings[] = {
    { Qt::Key_C, Mods::control | Mods::shift, TerminalBinding::copyToClipboard },
    { Qt::Key_V, Mods::control | Mods::shift, TerminalBinding::pasteFromClipboard },
    { Qt::Key_Insert, Mods::shift, TerminalBinding::pasteFromClipboard },
    { Qt::Key_A, Mods::control | Mods::shift, TerminalBinding::selectAll },
    { Qt::Key_PageUp, Mods::shift, TerminalBinding::scrollPageUp },
    { Qt::Key_PageDown, Mods::shift, TerminalBinding::scrollPageDown },
};

} // namespace

TerminalInputEncoder::TerminalInputEncoder(VTerm* vterm, TerminalHostOutput& output)
    : m_vterm(vterm)
    , m_output(output)
{
}

std::optional<TerminalBinding> TerminalInputEncoder::bindingFor(const TerminalKitKeyEvent& event)
{
    // Only releases are turned away, so auto-repeat matches too and holding Shift+Page Up keeps
    // scrolling.
    if (event.action == Code::keyRelease) {
        return std::nullopt;
    }
    for (const KeyBinding& binding : keyBindings) {
        // The held modifiers must be equal, not merely included: Ctrl+Shift+Alt+C is no copy and
        // goes on to the program.
        if (binding.keycode == event.keycode && (event.mods & bindingMods) == binding.mods) {
            return binding.binding;
        }
    }
    return std::nullopt;
}

std::optional<TerminalBinding> TerminalInputEncoder::bindingNamed(const QString& name)
{
    static const std::pair<QLatin1String, TerminalBinding> names[] = {
        { QLatin1String("copy_to_clipboard"), TerminalBinding::copyToClipboard },
        { QLatin1String("paste_from_clipboard"), TerminalBinding::pasteFromClipboard },
        { QLatin1String("select_all"), TerminalBinding::selectAll },
        { QLatin1String("scroll_page_up"), TerminalBinding::scrollPageUp },
        { QLatin1String("scroll_page_down"), TerminalBinding::scrollPageDown },
    };
    for (const auto& [text, binding] : names) {
        if (name == text) {
            return binding;
        }
    }
    return std::nullopt;
}

bool TerminalInputEncoder::isModifierKey(quint32 keycode)
{
    return isModifier(keycode);
}

VTermModifier TerminalInputEncoder::vtermModifiers(quint32 mods)
{
    return modifierBits(mods);
}

bool TerminalInputEncoder::key(const TerminalKitKeyEvent& event)
{
    const QString typed = event.text ? QString::fromUtf8(event.text) : QString();
    const VTermKey special = vtermKey(event.keycode, event.mods & Mods::numericPad);
    // Return goes out as text when it carries a single character other than a carriage return, for
    // example "\n". Without text, or with "\r", it takes the libvterm route like the other special
    // keys.
    if (special != VTERM_KEY_NONE && !(special == VTERM_KEY_ENTER && typed.size() == 1 && typed[0] != QLatin1Char('\r'))) {
        VTermModifier mods = modifierBits(event.mods);
        if (special == VTERM_KEY_ENTER || special == VTERM_KEY_KP_ENTER) {
            // Return sends a carriage return whatever else is held, as terminals always have
            // (Alt still prefixes ESC).
            mods = VTermModifier(mods & VTERM_MOD_ALT);
        }
        vterm_keyboard_key(m_vterm, special, mods);
        return true;
    }
    return !typed.isEmpty() && text(typed, event.mods);
}

bool TerminalInputEncoder::text(const QString& text, quint32 mods)
{
    // Counting scalars rather than UTF-16 units makes a character outside the basic plane, two
    // units long, count as one below.
    const QList<uint> scalars = text.toUcs4();
    if (scalars.isEmpty()) {
        return false;
    }
    const bool alt = mods & Mods::option;
    // Control applies to a single character only; longer text is sent unchanged.
    if ((mods & Mods::control) && scalars.size() == 1) {
        if (const std::optional<char> byte = controlByte(scalars[0])) {
            if (alt) {
                m_output.append("\x1b");
            }
            // The length is given explicitly because the byte may be zero: Ctrl+Space makes NUL,
            // which would read as an empty C string. Ctrl+Alt+C gives 1B 03.
            m_output.append(QByteArrayView(&*byte, 1));
            return true;
        }
        // Shift is removed because the character already shows its effect. Alt stays in the
        // modifiers for libvterm, so no ESC is added by hand.
        vterm_keyboard_unichar(m_vterm, scalars[0], modifierBits(mods & ~Mods::shift));
        return true;
    }
    if (alt) {
        m_output.append("\x1b");
    }
    m_output.append(text.toUtf8());
    return true;
}

QByteArray TerminalInputEncoder::directKey(quint32 keycode)
{
    if (!isDirectInputKey(keycode)) {
        return {};
    }
    const VTermKey key = vtermKey(keycode, false);
    // Encoding through libvterm respects modes such as application cursor keys. The capture
    // returns the bytes to the caller instead of mixing them with those waiting for the next
    // flush.
    return m_output.capture([&] { vterm_keyboard_key(m_vterm, key, VTERM_MOD_NONE); });
}

void TerminalInputEncoder::paste(const QString& text)
{
    QByteArray data = text.toUtf8();
    // Pairs go first, or each "\r\n" would become two returns. "a\r\nb\nc" ends as "a\rb\rc", the
    // byte the Return key sends.
    data.replace("\r\n", "\r");
    data.replace('\n', '\r');
    // libvterm writes a start marker only when the program has turned on bracketed paste, so an
    // empty capture also tells that the mode is off.
    const QByteArray start = m_output.capture([&] { vterm_keyboard_start_paste(m_vterm); });
    if (!start.isEmpty()) {
        // Inside a bracketed paste an end marker would let the pasted text out of it.
        static const QByteArray endMarker("\x1b[201~");
        // Repeats because a removal can join the pieces around it into a new marker: ESC [2, a
        // whole marker, then 01~ leaves ESC [201~ after one pass. Each pass shortens the data, so
        // the loop ends.
        while (data.contains(endMarker)) {
            data.replace(endMarker, QByteArray());
        }
    }
    // The captured marker has to be put back ahead of the text. The end marker needs no capture:
    // libvterm writes it into the same buffer, after the text.
    m_output.append(start);
    m_output.append(data);
    vterm_keyboard_end_paste(m_vterm);
}

void TerminalInputEncoder::mouseMove(int row, int column, quint32 mods)
{
    // libvterm remembers this position and uses it in later button and wheel reports, so the move
    // must come before them.
    vterm_mouse_move(m_vterm, row, column, modifierBits(mods));
}

void TerminalInputEncoder::mouseButton(int button, bool pressed, quint32 mods)
{
    // libvterm numbers the buttons 1 left, 2 middle, 3 right; a kit button that is neither left
    // nor right is sent as 2.
    const int vtermButton = button == Code::mouseButtonLeft ? 1 : button == Code::mouseButtonRight ? 3 : 2;
    vterm_mouse_button(m_vterm, vtermButton, pressed, modifierBits(mods));
}

void TerminalInputEncoder::wheel(int lines, bool reporting, quint32 mods)
{
    // Zero lines send nothing, and the cap keeps one large scroll from flooding the program: -50
    // makes 20 steps down.
    for (int i = 0; i < std::min(std::abs(lines), 20); ++i) {
        if (reporting) {
            // Buttons 4 and 5 are wheel up and down. Each step is a press alone, as a wheel has no
            // release.
            vterm_mouse_button(m_vterm, lines > 0 ? 4 : 5, true, modifierBits(mods));
        } else {
            vterm_keyboard_key(m_vterm, lines > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN, VTERM_MOD_NONE);
        }
    }
}

} // namespace kelvra
