// Keyboard, pointer, selection, clipboard and text reads of a kit surface.

#include "GhosttyTerminal/TerminalVtermSurface.h"

#include "GhosttyTerminal/TerminalInputModifiers.h"
#include "GhosttyTerminal/TerminalVtermApp.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QStyleHints>

#include <cmath>
#include <cstring>

namespace kelvra {

namespace {

namespace Code = TerminalKitCode;
namespace Mods = TerminalInputModifiers;

// Only these four modifiers count when a shortcut is matched. The keypad flag is left out, so
// Shift with a keypad PageUp still scrolls.
constexpr quint32 bindingMods = Mods::shift | Mods::control | Mods::option | Mods::command;

// Command has no counterpart here and is dropped.
VTermModifier vtermModifiers(quint32 mods)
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

// Named keys are matched first, whether or not they come from the keypad. Digits and operators
// become special keys only with the keypad flag. VTERM_KEY_NONE tells key() to send the event's
// text instead.
VTermKey vtermKey(quint32 keycode, bool keypad)
{
    switch (keycode) {
    case Qt::Key_Return:
        return VTERM_KEY_ENTER;
    case Qt::Key_Enter:
        return keypad ? VTERM_KEY_KP_ENTER : VTERM_KEY_ENTER;
    // Both give the same key. The Shift modifier passed beside it is what makes libvterm send the
    // back-tab sequence.
    case Qt::Key_Tab:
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
        // Qt numbers its function keys in a row, so F5 is F1 + 4 and gives function 5.
        return VTermKey(VTERM_KEY_FUNCTION(int(keycode - Qt::Key_F1) + 1));
    }
    // Keypad keys need codes of their own because a program can switch the keypad to application
    // mode, where they send sequences and not plain characters.
    if (keypad) {
        if (keycode >= Qt::Key_0 && keycode <= Qt::Key_9) {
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

// key() uses this to stop before any encoding, as a modifier pressed alone sends no bytes.
bool isModifierKey(quint32 keycode)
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
    // Lower case letters count from 1, so Control with c gives 3. Upper case falls in the next
    // range with the same result, 'C' - '@' = 3.
    if (ch >= U'a' && ch <= U'z') {
        return char(ch - U'a' + 1);
    }
    // The range runs past the letters: '[' is 0x5b, less 0x40 gives 0x1b, which is Escape.
    if (ch >= U'@' && ch <= U'_') {
        return char(ch - U'@');
    }
    switch (ch) {
    case U' ':
    case U'2':
    case U'`':
        // Zero is a real result here, which is why the absence of a control byte is nullopt and
        // not 0.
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
        return std::nullopt;
    }
}

struct Binding {
    quint32 keycode;
    quint32 mods;
    const char* action;
};

// The action names have to match the strings that bindingAction() compares, or a shortcut is
// swallowed and does nothing.
constexpr Binding bindings[] = {
    { Qt::Key_C, Mods::control | Mods::shift, "copy_to_clipboard" },
    { Qt::Key_V, Mods::control | Mods::shift, "paste_from_clipboard" },
    { Qt::Key_Insert, Mods::shift, "paste_from_clipboard" },
    { Qt::Key_A, Mods::control | Mods::shift, "select_all" },
    { Qt::Key_PageUp, Mods::shift, "scroll_page_up" },
    { Qt::Key_PageDown, Mods::shift, "scroll_page_down" },
};

const char* bindingFor(const TerminalKitKeyEvent& event)
{
    // A shortcut acts on press and repeat. Matching the release as well would run it twice.
    if (event.action == Code::keyRelease) {
        return nullptr;
    }
    for (const Binding& binding : bindings) {
        // The modifiers must be equal, not merely included: Control with C lacks the Shift of the
        // copy shortcut, so it goes to the program as byte 3.
        if (binding.keycode == event.keycode && (event.mods & bindingMods) == binding.mods) {
            return binding.action;
        }
    }
    return nullptr;
}

bool isWordCharacter(char32_t ch)
{
    // A zero character is an empty cell and ends a word just as a space does.
    if (ch == 0 || ch == U' ' || ch == U'\t') {
        return false;
    }
    // Slashes, dots, colons and hyphens are not separators, so a double click takes
    // src/main.cpp:12 as one word.
    static const std::u32string separators = U"\"'`()[]{}<>|;,";
    return separators.find(ch) == std::u32string::npos;
}

bool needsConfirmation(const QString& text)
{
    // Any control character counts, tabs and line breaks included: "ls" passes, while "ls"
    // followed by a newline has to be confirmed.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

// Builds the text of a row and, on request, the column behind each UTF-16 unit of it. linkAt()
// needs that map because text indexes and columns drift apart: a wide emoji in column 0 followed
// by a letter gives the columns 0, 0, 2.
QString lineText(const TerminalLine& line, int columns, std::vector<int>* columnOfIndex)
{
    QString text;
    for (int column = 0; column < columns; ++column) {
        const TerminalCell cell = line.at(column);
        // A cell of width 0 is the second half of a wide character, whose text the first half has
        // already given.
        if (cell.width == 0) {
            continue;
        }
        const std::u32string chars = line.characters(column);
        const QString piece = chars.empty() ? QStringLiteral(" ") : QString::fromUcs4(chars.data(), qsizetype(chars.size()));
        if (columnOfIndex) {
            columnOfIndex->insert(columnOfIndex->end(), size_t(piece.size()), column);
        }
        text += piece;
    }
    return text;
}

// The copy ends in a zero byte beyond the counted length. It comes from new[], so it has to be
// released with delete[].
char* copyOut(const QByteArray& bytes)
{
    char* out = new char[size_t(bytes.size()) + 1];
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    out[bytes.size()] = 0;
    return out;
}

} // namespace

// ---- keyboard -------------------------------------------------------------------------------

bool TerminalVtermSurface::inputStopped() const
{
    return m_inputStopped || m_shutDown;
}

void TerminalVtermSurface::afterTyping()
{
    // Typing brings a scrolled-back view down to the live screen, so that the user sees the
    // result. The wake below happens in any case, because the output just queued leaves with a
    // tick.
    if (m_viewportOffset != 0) {
        m_viewportOffset = 0;
        markAllDirty();
        queueRender();
    }
    wake();
}

bool TerminalVtermSurface::keyIsBinding(const TerminalKitKeyEvent& event) const
{
    // Tells only whether the chord is a shortcut, not whether its action can run now: copy matches
    // even with nothing selected.
    return bindingFor(event) != nullptr;
}

bool TerminalVtermSurface::key(const TerminalKitKeyEvent& event)
{
    // Wheel events arrive without keyboard modifiers, so mouseScroll() reads the ones remembered
    // here.
    m_lastMods = event.mods;
    if (event.action == Code::keyRelease) {
        if (event.keycode == Qt::Key_Control) {
            // The bit is cleared by hand, so that the link highlight goes away even if the release
            // event still lists Control as held.
            updateHoverLink(event.mods & ~Mods::control);
            dispatchActions();
        }
        return false;
    }
    if (isModifierKey(event.keycode)) {
        if (event.keycode == Qt::Key_Control) {
            // Set by hand for the opposite case, a press whose own modifiers do not yet include
            // Control.
            updateHoverLink(event.mods | Mods::control);
            dispatchActions();
        }
        return false;
    }
    // Shortcuts come before the stopped check, so copying and scrolling still work after the
    // program has ended. A matched chord ends here even when its action returns false, so a copy
    // with no selection is not sent as typing.
    if (const char* binding = bindingFor(event)) {
        return bindingAction(QString::fromLatin1(binding));
    }
    if (inputStopped()) {
        return false;
    }
    const QString text = event.text ? QString::fromUtf8(event.text) : QString();
    const VTermKey special = vtermKey(event.keycode, event.mods & Mods::numericPad);
    bool produced = false;
    if (special != VTERM_KEY_NONE && !(special == VTERM_KEY_ENTER && text.size() == 1 && text[0] != QLatin1Char('\r'))) {
        VTermModifier mods = vtermModifiers(event.mods);
        if (special == VTERM_KEY_ENTER || special == VTERM_KEY_KP_ENTER) {
            // Return sends a carriage return whatever else is held, as terminals always have
            // (Alt still prefixes ESC).
            mods = VTermModifier(mods & VTERM_MOD_ALT);
        }
        // libvterm picks the bytes by the modes the program has set, such as the application mode
        // of the arrow keys, so no fixed table would do.
        vterm_keyboard_key(m_vterm, special, mods);
        produced = true;
    } else if (!text.isEmpty()) {
        produced = encodeText(text, event.mods);
    }
    if (produced) {
        afterTyping();
    }
    return produced;
}

bool TerminalVtermSurface::encodeText(const QString& text, quint32 mods)
{
    const QList<uint> scalars = text.toUcs4();
    if (scalars.isEmpty()) {
        return false;
    }
    const bool alt = mods & Mods::option;
    // Only a single character can combine with Control. Longer text, such as a composed string, is
    // sent as it is below.
    if ((mods & Mods::control) && scalars.size() == 1) {
        if (const std::optional<char> byte = controlByte(scalars[0])) {
            if (alt) {
                // Alt is sent as an Escape in front, so Control and Alt with c give the bytes 1b
                // 03.
                m_output.append('\x1b');
            }
            m_output.append(*byte);
            return true;
        }
        // Characters with no control byte are left to libvterm to encode. Shift is removed because
        // it already shaped the character itself.
        vterm_keyboard_unichar(m_vterm, scalars[0], vtermModifiers(mods & ~Mods::shift));
        return true;
    }
    if (alt) {
        m_output.append('\x1b');
    }
    m_output.append(text.toUtf8());
    return true;
}

QByteArray TerminalVtermSurface::encodeDirectKey(quint32 keycode)
{
    if (!isDirectInputKey(keycode)) {
        return {};
    }
    const VTermKey key = vtermKey(keycode, false);
    // The key runs through the live terminal state, so the bytes suit its current modes, and the
    // output is captured and returned to the caller. Keys outside the direct list gave an empty
    // array above.
    return captureOutput([&] { vterm_keyboard_key(m_vterm, key, VTERM_MOD_NONE); });
}

void TerminalVtermSurface::text(QByteArrayView utf8)
{
    if (inputStopped() || utf8.isEmpty()) {
        return;
    }
    // The bytes go out as they came: unlike paste(), this neither converts line breaks nor adds
    // paste markers.
    m_output.append(utf8.data(), utf8.size());
    afterTyping();
}

void TerminalVtermSurface::preedit(const QString& text)
{
    if (text == m_preedit) {
        return;
    }
    m_preedit = text;
    // The composing text may run past the cursor's row end; the row and its neighbour show it.
    markRowDirty(m_cursor.row + m_viewportOffset);
    queueRender();
    wake();
}

void TerminalVtermSurface::imePoint(double* x, double* y, double* width, double* height) const
{
    const TerminalRenderer::CellMetrics& cell = m_renderer.cell();
    *x = (paddingX() + m_cursor.col * cell.width) / m_scale;
    *y = (paddingY() + (m_cursor.row + m_viewportOffset) * cell.height) / m_scale;
    *width = cell.width / m_scale;
    *height = cell.height / m_scale;
}

// Returns true when the action was carried out or begun, and false for an unknown name or one that
// cannot run now.
bool TerminalVtermSurface::bindingAction(const QString& action)
{
    if (action == QLatin1String("copy_to_clipboard")) {
        if (!hasSelection() || !m_app.runtime().writeClipboardCallback) {
            return false;
        }
        const auto [start, end] = orderedSelection();
        const QByteArray text = textBetween(start, end).toUtf8();
        const QByteArray mime("text/plain");
        const TerminalKitClipboardContent content { mime.constData(), text.constData() };
        m_app.runtime().writeClipboardCallback(m_userdata, Code::clipboardStandard, &content, 1);
        return true;
    }
    if (action == QLatin1String("paste_from_clipboard")) {
        if (inputStopped()) {
            return false;
        }
        // A paste never sends the selector anywhere. It matters only in the reply to a program's
        // own clipboard read.
        requestClipboard(Code::clipboardRequestPaste, 'c');
        return true;
    }
    if (action == QLatin1String("select_all")) {
        selectAll();
        dispatchActions();
        return true;
    }
    if (action == QLatin1String("scroll_page_up") || action == QLatin1String("scroll_page_down")) {
        // Positive moves go back into the history, so with 24 rows a page up is 24 and a page down
        // is -24.
        scrollViewport(action.endsWith(QLatin1String("up")) ? m_rows : -m_rows);
        dispatchActions();
        return true;
    }
    return false;
}

// ---- clipboard ------------------------------------------------------------------------------

void TerminalVtermSurface::requestClipboard(quint32 kind, char selector)
{
    const auto& runtime = m_app.runtime();
    if (!runtime.readClipboardCallback) {
        return;
    }
    // The allocated int serves only as a unique address. The host hands it back as the state, and
    // completeClipboardRequest() finds the request by it.
    ClipboardRequest request { kind, selector, std::make_unique<int>(0) };
    void* state = request.state.get();
    // The request is stored before the callback runs, because the host may answer from inside that
    // call and the answer has to find it.
    m_clipboardRequests.push_back(std::move(request));
    if (!runtime.readClipboardCallback(m_userdata, Code::clipboardStandard, state)) {
        // The request is looked up again by its state, since an answer given during the callback
        // may already have changed the list.
        std::erase_if(m_clipboardRequests, [state](const ClipboardRequest& r) { return r.state.get() == state; });
    }
}

void TerminalVtermSurface::completeClipboardRequest(const char* utf8, void* state, bool confirmed)
{
    const auto found = std::find_if(m_clipboardRequests.begin(), m_clipboardRequests.end(),
        [state](const ClipboardRequest& request) { return request.state.get() == state; });
    // An unknown state is ignored, which also covers a second answer to a request that is already
    // finished.
    if (found == m_clipboardRequests.end()) {
        return;
    }
    // Copied out because erasing the request below destroys the object they are read from.
    const quint32 kind = found->kind;
    const char selector = found->selector;
    // Null text means that the read gave nothing, so the request just ends.
    if (!utf8 || m_shutDown) {
        m_clipboardRequests.erase(found);
        return;
    }
    const QString text = QString::fromUtf8(utf8);
    // A paste that could run a command, and every read by the program, waits for the user.
    const bool ask = kind == Code::clipboardRequestOsc52Read || needsConfirmation(text);
    if (ask && !confirmed) {
        // The request stays in the list while the user decides. The answer comes back through this
        // method with the same state and confirmed set, and then passes the test above.
        if (m_app.runtime().confirmReadClipboardCallback) {
            m_app.runtime().confirmReadClipboardCallback(m_userdata, utf8, state, kind);
        } else {
            // With no way to ask, the read is dropped and not let through.
            m_clipboardRequests.erase(found);
        }
        return;
    }
    m_clipboardRequests.erase(found);
    if (kind == Code::clipboardRequestOsc52Read) {
        // For selector c and the text "hi" the program receives ESC ] 52 ; c ; aGk= ESC \, the
        // text being in Base64.
        m_output.append("\x1b]52;" + QByteArray(1, selector) + ';' + text.toUtf8().toBase64() + "\x1b\\");
        wake();
        return;
    }
    paste(text);
}

void TerminalVtermSurface::paste(const QString& text)
{
    if (inputStopped() || text.isEmpty()) {
        return;
    }
    QByteArray data = text.toUtf8();
    // The pairs go first. If single newlines were replaced before them, each \r\n would become two
    // returns. As it stands, "a\r\nb\nc" becomes "a\rb\rc".
    data.replace("\r\n", "\r");
    data.replace('\n', '\r');
    // Captured and not sent at once, because its content shows whether the program has bracketed
    // paste on: it is empty when the mode is off.
    const QByteArray start = captureOutput([&] { vterm_keyboard_start_paste(m_vterm); });
    if (!start.isEmpty()) {
        // Inside a bracketed paste an end marker would let the pasted text out of it.
        static const QByteArray endMarker("\x1b[201~");
        // One pass is not enough, since removing a marker can join the pieces around it into a new
        // one: ESC[20, a whole marker and 1~ leave ESC[201~ behind.
        while (data.contains(endMarker)) {
            data.replace(endMarker, QByteArray());
        }
    }
    m_output.append(start);
    m_output.append(data);
    // Writes the closing marker when the mode is on, so it has to follow the data.
    vterm_keyboard_end_paste(m_vterm);
    afterTyping();
}

// ---- pointer --------------------------------------------------------------------------------

std::optional<TerminalVtermSurface::Position> TerminalVtermSurface::positionAt(double x, double y) const
{
    const TerminalRenderer::CellMetrics& cell = m_renderer.cell();
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return std::nullopt;
    }
    // With scale 2, padding 4 and cells 16 pixels wide, x = 30 gives (60 - 4) / 16 = 3.5, hence
    // column 3. A point in the padding or outside the widget is held to the nearest edge cell,
    // which lets a drag run past the border.
    const int column = std::clamp(int(std::floor((x * m_scale - paddingX()) / cell.width)), 0, m_columns - 1);
    const int row = std::clamp(int(std::floor((y * m_scale - paddingY()) / cell.height)), 0, m_rows - 1);
    // The line is a running number and not a row of the view, so a position can stay with its text
    // when the view scrolls.
    return Position { topVisibleLine() + row, column };
}

void TerminalVtermSurface::mousePos(double x, double y, quint32 mods)
{
    m_lastMods = mods;
    m_pointerPoint = QPointF(x, y);
    m_pointer = positionAt(x, y);
    if (!m_pointer || m_shutDown) {
        return;
    }
    // Holding Shift keeps the pointer for local selection even when the program has asked for
    // mouse reports.
    const bool reporting = m_mouseMode != VTERM_PROP_MOUSE_NONE && !(mods & Mods::shift);
    // A selection already under way goes on locally, even if Shift is let go in the middle of the
    // drag.
    if (reporting && !m_selecting) {
        if (!inputStopped()) {
            const int row = int(m_pointer->line - firstScreenLine());
            // Over scrollback the row comes out negative, as that line lies before the live
            // screen. It is reported as row 0.
            vterm_mouse_move(m_vterm, std::clamp(row, 0, m_rows - 1), m_pointer->column, vtermModifiers(mods));
            wake();
        }
    } else if (m_selecting) {
        extendSelection(*m_pointer);
    }
    updateHoverLink(mods);
    dispatchActions();
}

bool TerminalVtermSurface::mouseButton(int state, int button, quint32 mods)
{
    m_lastMods = mods;
    if (m_shutDown || !m_pointer) {
        return false;
    }
    const bool pressed = state == Code::mousePress;
    // The release that ends a local selection must not be reported either, since the program never
    // saw its press.
    const bool reporting = m_mouseMode != VTERM_PROP_MOUSE_NONE && !(mods & Mods::shift) && !m_selecting;
    if (reporting) {
        if (inputStopped()) {
            return false;
        }
        // libvterm counts 1 for left, 2 for middle and 3 for right.
        const int vtermButton = button == Code::mouseButtonLeft ? 1 : button == Code::mouseButtonRight ? 3 : 2;
        vterm_mouse_button(m_vterm, vtermButton, pressed, vtermModifiers(mods));
        wake();
        return true;
    }
    if (button != Code::mouseButtonLeft) {
        return false;
    }
    if (!pressed) {
        const bool wasSelecting = std::exchange(m_selecting, false);
        // A drag that ends where it began would leave one cell selected, so it is undone. Word and
        // line selections stay, as they are meant to come from clicks alone.
        if (wasSelecting && m_selection.unit == SelectionUnit::character && m_selection.anchor == m_selection.head) {
            clearSelection();
        }
        dispatchActions();
        return true;
    }
    if (mods & Mods::control) {
        // Control on plain text falls through and starts a selection like any other press.
        if (const std::optional<Link> link = linkAt(*m_pointer)) {
            queueTextAction(Code::actionOpenUrl, link->url.toUtf8());
            dispatchActions();
            return true;
        }
    }
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // A click counts as repeated only within the system's double-click time, on the same line and
    // at most one column away.
    const bool repeated = m_lastClick.isValid() && m_lastClick.elapsed() <= interval && m_lastClickPosition
        && m_lastClickPosition->line == m_pointer->line && std::abs(m_lastClickPosition->column - m_pointer->column) <= 1;
    // The count runs 1, 2, 3 and then 1 again, so a fourth quick click starts over with a
    // character selection.
    m_clickCount = repeated ? m_clickCount % 3 + 1 : 1;
    m_lastClick.restart();
    m_lastClickPosition = m_pointer;
    m_selection.anchor = *m_pointer;
    m_selection.head = *m_pointer;
    m_selection.unit = m_clickCount == 3 ? SelectionUnit::line
        : m_clickCount == 2              ? SelectionUnit::word
                                         : SelectionUnit::character;
    // A single press only sets the anchor. The selection becomes active when extendSelection()
    // sees the pointer reach another cell.
    m_selection.active = m_selection.unit != SelectionUnit::character;
    m_selecting = true;
    markAllDirty();
    queueRender();
    dispatchActions();
    return true;
}

void TerminalVtermSurface::mouseScroll(double dx, double dy, qint32 scrollMods)
{
    Q_UNUSED(dx);
    if (m_shutDown || dy == 0 || !std::isfinite(dy)) {
        return;
    }
    const bool precise = scrollMods & 1;
    const double cellPoints = m_renderer.cell().height / m_scale;
    // Precise scrolling is measured in points and divided by the cell height, while a wheel step
    // counts as three lines. With cells 18 points high, a precise 45 gives 2.5: two lines move now
    // and 0.5 waits for the next event. Without the remainder, slow scrolling would never move at
    // all.
    m_scrollRemainder += precise ? dy / cellPoints : dy * 3;
    const int lines = int(m_scrollRemainder);
    m_scrollRemainder -= lines;
    if (lines == 0) {
        return;
    }
    const bool reporting = m_mouseMode != VTERM_PROP_MOUSE_NONE && !(m_lastMods & Mods::shift);
    if (reporting || (m_altScreen && !(m_lastMods & Mods::shift))) {
        if (inputStopped()) {
            return;
        }
        // At most 20 steps go out for one event, so a hard flick does not flood the program.
        for (int i = 0; i < std::min(std::abs(lines), 20); ++i) {
            if (reporting) {
                // Buttons 4 and 5 are the wheel. Only presses are sent, since a wheel step has no
                // release.
                vterm_mouse_button(m_vterm, lines > 0 ? 4 : 5, true, vtermModifiers(m_lastMods));
            } else {
                // Full-screen programs without mouse reports scroll by their arrow keys.
                vterm_keyboard_key(m_vterm, lines > 0 ? VTERM_KEY_UP : VTERM_KEY_DOWN, VTERM_MOD_NONE);
            }
        }
        wake();
        return;
    }
    scrollViewport(lines);
    dispatchActions();
}

void TerminalVtermSurface::scrollViewport(int lines)
{
    // Offset 0 is the live screen and larger values lie further back. With 100 lines of history,
    // an offset of 90 and a page of 24 stop at 100. The alternate screen has no history to show,
    // so its offset is held at 0.
    const int offset = std::clamp(m_viewportOffset + lines, 0, m_altScreen ? 0 : m_scrollback.size());
    if (offset == m_viewportOffset) {
        return;
    }
    m_viewportOffset = offset;
    markAllDirty();
    queueRender();
    wake();
}

// ---- selection and links --------------------------------------------------------------------

std::pair<int, int> TerminalVtermSurface::wordAt(const TerminalLine& line, int column) const
{
    // The second half of a wide character reads as a letter, so that it does not cut a word in
    // two.
    const auto charAt = [&](int c) { return line.at(c).width == 0 ? U'x' : line.at(c).ch; };
    if (!isWordCharacter(charAt(column))) {
        // On a separator the result is that one column. Both ends of the returned range are
        // inclusive.
        return { column, column };
    }
    int start = column;
    int end = column;
    while (start > 0 && isWordCharacter(charAt(start - 1))) {
        --start;
    }
    while (end + 1 < m_columns && isWordCharacter(charAt(end + 1))) {
        ++end;
    }
    return { start, end };
}

std::pair<TerminalVtermSurface::Position, TerminalVtermSurface::Position> TerminalVtermSurface::orderedSelection() const
{
    // The head may lie before the anchor after a backward drag: an anchor at column 7 and a head
    // at column 2 give 2 to 7. The stored points stay as clicked, and the word or line around them
    // is worked out anew on each call.
    Position start = std::min(m_selection.anchor, m_selection.head);
    Position end = std::max(m_selection.anchor, m_selection.head);
    if (m_selection.unit == SelectionUnit::line) {
        start.column = 0;
        end.column = m_columns - 1;
    } else if (m_selection.unit == SelectionUnit::word) {
        start.column = wordAt(lineByNumber(start.line), start.column).first;
        end.column = wordAt(lineByNumber(end.line), end.column).second;
    }
    return { start, end };
}

bool TerminalVtermSurface::hasSelection() const
{
    return m_selection.active;
}

TerminalRenderer::RowSelection TerminalVtermSurface::rowSelection(qint64 line) const
{
    if (!m_selection.active) {
        return {};
    }
    const auto [start, end] = orderedSelection();
    if (line < start.line || line > end.line) {
        return {};
    }
    return { line == start.line ? start.column : 0, line == end.line ? end.column + 1 : m_columns };
}

void TerminalVtermSurface::extendSelection(Position to)
{
    // Moves within one cell change nothing, which also keeps a plain click from becoming a
    // selection.
    if (to == m_selection.head) {
        return;
    }
    m_selection.head = to;
    m_selection.active = true;
    markAllDirty();
    queueRender();
    wake();
}

void TerminalVtermSurface::clearSelection()
{
    if (m_selection.active) {
        m_selection.active = false;
        markAllDirty();
        queueRender();
        wake();
    }
}

void TerminalVtermSurface::selectAll()
{
    // Covers the rows of the live screen, not the history above it.
    m_selection.anchor = { firstScreenLine(), 0 };
    m_selection.head = { firstScreenLine() + m_rows - 1, m_columns - 1 };
    m_selection.unit = SelectionUnit::character;
    m_selection.active = true;
    markAllDirty();
    queueRender();
    wake();
}

QString TerminalVtermSurface::textBetween(Position start, Position end) const
{
    QStringList lines;
    for (qint64 number = start.line; number <= end.line; ++number) {
        const TerminalLine line = lineByNumber(number);
        const int from = number == start.line ? start.column : 0;
        // The end column is inclusive, hence the + 1.
        const int to = number == end.line ? end.column + 1 : m_columns;
        QString text;
        for (int column = from; column < to; ++column) {
            if (line.at(column).width == 0) {
                continue;
            }
            const std::u32string chars = line.characters(column);
            text += chars.empty() ? QStringLiteral(" ") : QString::fromUcs4(chars.data(), qsizetype(chars.size()));
        }
        // Cells that were never written read as spaces, so without this each short line would be
        // padded to the full width. Spaces the program itself printed at the end of a line go too.
        while (text.endsWith(QLatin1Char(' '))) {
            text.chop(1);
        }
        lines.append(text);
    }
    // Each screen row gives a line of its own, so a long line that wrapped comes out with a
    // newline at the wrap.
    return lines.join(QLatin1Char('\n'));
}

quint32 TerminalVtermSurface::offsetOf(Position position) const
{
    // Offsets count cells from the oldest line kept: at 80 columns, the third line and column 5
    // give 2 * 80 + 5 = 165. A line that has already left the history counts as the first, and the
    // result stops at the largest 32-bit value.
    const qint64 index = std::max<qint64>(0, position.line - m_scrollback.firstNumber());
    return quint32(std::min<qint64>(index * m_columns + position.column, 0xffffffffLL));
}

bool TerminalVtermSurface::fillText(TerminalKitText* record, const QString& text, Position start, Position end) const
{
    const QByteArray bytes = text.toUtf8();
    record->text = copyOut(bytes);
    record->textLength = uintptr_t(bytes.size());
    record->offsetStart = offsetOf(start);
    // Both ends are inclusive: offsets 165 to 169 make a length of 5. This counts cells, whereas
    // textLength counts UTF-8 bytes.
    record->offsetLength = offsetOf(end) - record->offsetStart + 1;
    const TerminalRenderer::CellMetrics& cell = m_renderer.cell();
    record->topLeftX = paddingX() + start.column * cell.width;
    // Comes out negative when the text starts above the visible part.
    record->topLeftY = paddingY() + double(start.line - topVisibleLine()) * cell.height;
    return true;
}

bool TerminalVtermSurface::readSelection(TerminalKitText* text) const
{
    if (!m_selection.active) {
        return false;
    }
    const auto [start, end] = orderedSelection();
    return fillText(text, textBetween(start, end), start, end);
}

bool TerminalVtermSurface::quicklookWord(TerminalKitText* text) const
{
    if (!m_pointer) {
        return false;
    }
    const TerminalLine line = lineByNumber(m_pointer->line);
    const auto [from, to] = wordAt(line, m_pointer->column);
    // On a blank or a separator wordAt() returns that one column, and this test turns it into "no
    // word".
    if (!isWordCharacter(line.at(from).ch)) {
        return false;
    }
    const Position start { m_pointer->line, from };
    const Position end { m_pointer->line, to };
    return fillText(text, textBetween(start, end), start, end);
}

bool TerminalVtermSurface::readText(const TerminalKitSelection& selection, TerminalKitText* text) const
{
    // The tag picks a block of lines and the coord a place in it. A tag not listed below means the
    // visible part. The two corner coords ignore x and y, and for other points x is held to the
    // last column.
    const auto resolve = [&](const TerminalKitPoint& point) {
        qint64 first = topVisibleLine();
        int rows = m_rows;
        switch (point.tag) {
        case Code::pointActive:
            first = firstScreenLine();
            break;
        case Code::pointScreen:
            first = m_scrollback.firstNumber();
            // The history and the live screen form one run of numbers: with a first line of 500,
            // 200 lines of history and 24 rows, the last line is 500 + 224 - 1 = 723.
            rows = m_scrollback.size() + m_rows;
            break;
        case Code::pointHistory:
            first = m_scrollback.firstNumber();
            rows = std::max(1, m_scrollback.size());
            break;
        default:
            break;
        }
        if (point.coord == Code::coordTopLeft) {
            return Position { first, 0 };
        }
        if (point.coord == Code::coordBottomRight) {
            return Position { first + rows - 1, m_columns - 1 };
        }
        return Position { first + qint64(point.y), std::min(int(point.x), m_columns - 1) };
    };
    const Position start = resolve(selection.topLeft);
    const Position end = resolve(selection.bottomRight);
    // A range given backwards is refused and not swapped, and the record is left unfilled.
    if (end < start) {
        return false;
    }
    return fillText(text, textBetween(start, end), start, end);
}

std::optional<TerminalVtermSurface::Link> TerminalVtermSurface::linkAt(Position position) const
{
    // Only the one line is searched, so a link that wraps is matched by the part on its first row
    // alone.
    static const QRegularExpression pattern(QStringLiteral("(?:https?://|mailto:)[^\\s<>\"'`\\x{0}-\\x{1f}]+"));
    const TerminalLine line = lineByNumber(position.line);
    std::vector<int> columnOf;
    const QString text = lineText(line, m_columns, &columnOf);
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString url = match.captured(0);
        // Closing punctuation usually ends the sentence, not the link.
        while (!url.isEmpty() && QStringLiteral(".,;:!?").contains(url.back())) {
            url.chop(1);
        }
        while (url.endsWith(QLatin1Char(')')) && url.count(QLatin1Char('(')) < url.count(QLatin1Char(')'))) {
            url.chop(1);
        }
        if (url.size() <= 7) {
            continue;
        }
        // Text indexes are turned back into columns here, as wide characters before the link would
        // otherwise shift the range. The end is exclusive.
        const int start = columnOf[size_t(match.capturedStart(0))];
        const int end = columnOf[size_t(match.capturedStart(0) + url.size() - 1)] + 1;
        if (position.column >= start && position.column < end) {
            return Link { position.line, start, end, url };
        }
    }
    return std::nullopt;
}

void TerminalVtermSurface::updateHoverLink(quint32 mods)
{
    std::optional<Link> link;
    if ((mods & Mods::control) && m_pointer) {
        link = linkAt(*m_pointer);
    }
    // Called for every pointer move, so an unchanged link stops here and the host hears only of
    // real changes.
    if (link == m_hoverLink) {
        return;
    }
    m_hoverLink = link;
    // An empty text tells the host that the pointer has left the link. The action is only queued,
    // so the callers dispatch it afterwards, while the pointer shape below changes at once.
    queueTextAction(Code::actionMouseOverLink, link ? link->url.toUtf8() : QByteArray());
    if (m_view) {
        m_view->terminalKitSetPointerShape(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
    }
}

} // namespace kelvra
