/*
 * Routes the key events of a view along one of two paths. A press first tries the direct path,
 * which writes bytes straight to an in-memory session; otherwise it becomes a kit key record with
 * modifiers, text and codepoint, handed over by one shared sender. Releases and modifier changes
 * use that sender too, but carry no text. The input method's marked text steers the choice: while
 * it exists, direct input is off and modifier changes are not reported. The sender expects its
 * callers to have checked that the view and its surface object exist.
 */
#include "GhosttyTerminal/TerminalKeyEventHandler.h"

#include "GhosttyTerminal/AppTerminalView.h"
#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalDebugText.h"
#include "GhosttyTerminal/TerminalInputModifiers.h"
#include "GhosttyTerminal/TerminalKit.h"
#include "GhosttyTerminal/TerminalSurface.h"
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"
#include "GhosttyTerminal/TerminalTextInputHandler.h"

#include <QKeyEvent>

namespace kelvra {

namespace {

namespace Code = TerminalKitCode;
namespace Mods = TerminalInputModifiers;

// The modifiers that rule out direct input. Keypad and Caps Lock bits are left out, so an arrow
// marked as a keypad key still qualifies.
constexpr quint32 heldMods = Mods::shift | Mods::control | Mods::option | Mods::command;

// X11 keysyms of the right-hand modifier keys.
constexpr quint32 rightShiftKeysym = 0xffe2;
constexpr quint32 rightControlKeysym = 0xffe4;
constexpr quint32 rightMetaKeysym = 0xffe8;
constexpr quint32 rightAltKeysym = 0xffea;
constexpr quint32 rightSuperKeysym = 0xffec;

// Zero doubles as "not a modifier", which isModifierKey and flagsChanged rely on. AltGr counts as
// option, and Num Lock has no bit.
quint32 modifierBit(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return Mods::shift;
    case Qt::Key_Control:
        return Mods::control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return Mods::option;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Mods::command;
    case Qt::Key_CapsLock:
        return Mods::capsLock;
    default:
        return 0;
    }
}

// Left-hand keys, and native codes that are not among these keysyms, give 0, so only the general
// modifier bit is reported for them.
quint32 rightHandBit(quint32 nativeVirtualKey)
{
    switch (nativeVirtualKey) {
    case rightShiftKeysym:
        return Mods::rightShift;
    case rightControlKeysym:
        return Mods::rightControl;
    case rightAltKeysym:
        return Mods::rightOption;
    case rightMetaKeysym:
    case rightSuperKeysym:
        return Mods::rightCommand;
    default:
        return 0;
    }
}

// The first character of the key with no modifiers applied, as far as Qt's key tells it.
quint32 unshiftedCodepoint(const QKeyEvent& event)
{
    // Qt names letter keys by their capitals whether or not Shift is held, so Key_C (0x43) becomes
    // 'c' (0x63).
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return quint32(key - Qt::Key_A + 'a');
    }
    // Other printable ASCII keys share their value with the character; anything else, such as an
    // arrow or F1, gives 0.
    return key >= 0x20 && key < 0x7f ? quint32(key) : 0;
}

} // namespace

TerminalKeyEventHandler::TerminalKeyEventHandler(AppTerminalView* view)
    : m_view(view)
    , m_inputMethodHandler(std::make_unique<TerminalTextInputHandler>(view))
{
}

// Defined here because the header only forward-declares TerminalTextInputHandler, and the
// unique_ptr needs the whole type to delete it.
TerminalKeyEventHandler::~TerminalKeyEventHandler() = default;

bool TerminalKeyEventHandler::isModifierKey(int key)
{
    return modifierBit(key) != 0;
}

// An empty result also serves as the test for "not a direct-input key" in handleDirectInput and
// keyUp, so adding a key here changes which presses bypass the kit and which releases are dropped.
QByteArray TerminalKeyEventHandler::directInputTableBytes(int key)
{
    switch (key) {
    case Qt::Key_Tab:
        return QByteArray("\t");
    case Qt::Key_Backspace:
        return QByteArray("\x7f");
    case Qt::Key_Home:
        return QByteArray("\x1b[H");
    case Qt::Key_PageUp:
        return QByteArray("\x1b[5~");
    case Qt::Key_Delete:
        return QByteArray("\x1b[3~");
    case Qt::Key_End:
        return QByteArray("\x1b[F");
    case Qt::Key_PageDown:
        return QByteArray("\x1b[6~");
    case Qt::Key_Left:
        return QByteArray("\x1b[D");
    case Qt::Key_Right:
        return QByteArray("\x1b[C");
    case Qt::Key_Down:
        return QByteArray("\x1b[B");
    case Qt::Key_Up:
        return QByteArray("\x1b[A");
    default:
        return {};
    }
}

std::optional<QString> TerminalKeyEventHandler::terminalText(const QKeyEvent& event)
{
    const QString characters = event.text();
    if (characters.isEmpty()) {
        return std::nullopt;
    }
    const char16_t first = characters[0].unicode();
    // Only a lone character from this private-use range is dropped; within longer text it is kept.
    if (characters.size() == 1 && first >= 0xF700 && first <= 0xF8FF) {
        return std::nullopt;
    }
    if (characters.size() > 1 || first >= 0x20) {
        // A lone DEL (0x7F) is no text either, so the key is left to be encoded by its keycode.
        // Everything else printable passes unchanged.
        return first == 0x7f && characters.size() == 1 ? std::nullopt : std::optional(characters);
    }
    // A control character: the key it came from, without Control (Ctrl+C reads "c").
    const int key = event.key();
    // The Control modifier travels separately in the record, so the encoder's controlByte can make
    // the byte again: Ctrl+C arrives as 0x03, leaves as "c" and becomes 0x03 there. With Shift it
    // is "C", which gives the same byte.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const bool shifted = event.modifiers() & Qt::ShiftModifier;
        return QString(QChar(char16_t((shifted ? 'A' : 'a') + (key - Qt::Key_A))));
    }
    // Ctrl+[ arrives as 0x1B with a key value of 0x5B and so reads "[".
    if (key >= 0x20 && key < 0x7f) {
        return QString(QChar(char16_t(key)));
    }
    // Return, Tab and Escape end here: their text is a control character but their key values lie
    // outside ASCII, so they go by keycode alone.
    return std::nullopt;
}

void TerminalKeyEventHandler::send(int action, const QKeyEvent& event, quint32 mods, std::optional<QString> text,
    bool composing, quint32 unshifted)
{
    const std::shared_ptr<TerminalSurface>& surface = m_view->coordinator()->surface();
    TerminalKitKeyEvent record;
    record.action = action;
    record.mods = mods;
    // Control and Command never count as used up in making the text; the rest do. Ctrl+Shift is 3,
    // of which 1 is consumed.
    record.consumedMods = mods & ~(Mods::control | Mods::command);
    record.keycode = quint32(event.key());
    record.unshiftedCodepoint = unshifted;
    record.composing = composing;
    // The record only points into this array, so it must stay alive until surfaceKey returns.
    const QByteArray utf8 = text ? text->toUtf8() : QByteArray();
    // Null stands for no text at all.
    record.text = text ? utf8.constData() : nullptr;
    if (!surface->surface()) {
        TerminalDebugLog::log(TerminalDebugCategory::input, [] { return QStringLiteral("surface key ignored: missing surface"); });
        return;
    }
    // The kit's answer is only logged; callers do not learn whether the key was taken.
    const bool result = surface->kit().surfaceKey(surface->surface(), record);
    TerminalDebugLog::log(TerminalDebugCategory::input, [&] {
        return QLatin1String("surface key action=") + TerminalDebugText::keyActionName(action)
            + QStringLiteral(" keycode=%1 mods=0x").arg(record.keycode) + TerminalDebugText::hex(record.mods)
            + QLatin1String(" consumed=0x") + TerminalDebugText::hex(record.consumedMods) + QLatin1String(" text=")
            + (text ? TerminalDebugText::payloadText(*text) : QStringLiteral("nil")) + QLatin1String(" composing=")
            + TerminalDebugText::boolText(composing) + QLatin1String(" result=") + TerminalDebugText::boolText(result);
    });
}

bool TerminalKeyEventHandler::handleDirectInput(const QKeyEvent& event)
{
    const quint32 mods = Mods::fromQt(event.modifiers());
    const auto& session = m_view->configuration().backend.session;
    // Marked text belongs to the input method, which needs these keys for its own editing; held
    // modifiers need the kit's full encoding; and without a session there is no host to write to.
    if (m_inputMethodHandler->hasMarkedText() || (mods & heldMods) || !session) {
        return false;
    }
    const QByteArray table = directInputTableBytes(event.key());
    if (table.isEmpty()) {
        return false;
    }
    // The kit's encoder knows the program's keyboard modes (application cursor keys send
    // ESC O A-D and ESC O H/F); the table is what a kit without a surface would send.
    const std::shared_ptr<TerminalSurface>& surface = m_view->coordinator()->surface();
    QByteArray bytes = surface->surface() ? surface->kit().surfaceEncodeDirectKey(surface->surface(), quint32(event.key()))
                                          : QByteArray();
    // Covers both a missing kit surface and a kit that returned nothing for this key.
    if (bytes.isEmpty()) {
        bytes = table;
    }
    // The press ends here: no key record reaches the kit, which is why keyUp drops the matching
    // release.
    session->sendInput(bytes);
    return true;
}

void TerminalKeyEventHandler::keyDown(const QKeyEvent& event)
{
    // The view pointer turns null by itself when the view is destroyed, so it is tested before
    // use.
    if (!m_view || !m_view->coordinator()->surface()) {
        return;
    }
    // Must come before the record is built, or the host would get the key twice.
    if (handleDirectInput(event)) {
        return;
    }
    const int action = event.isAutoRepeat() ? Code::keyRepeat : Code::keyPress;
    const std::shared_ptr<TerminalSurface>& surface = m_view->coordinator()->surface();
    quint32 mods = Mods::fromQt(event.modifiers());
    if (surface->surface()) {
        // The kit may take some modifiers out of the text's making (the consumed ones).
        mods = (mods & ~heldMods) | (surface->kit().surfaceKeyTranslationMods(surface->surface(), mods) & heldMods);
    }
    const bool composing = m_inputMethodHandler->hasMarkedText();
    std::optional<QString> text = terminalText(event);
    const quint32 held = mods & heldMods;
    // terminalText gives nothing for Return, so the carriage return is supplied here. The encoder
    // accepts "\r" as a Return key, where other single characters would go out as text.
    if (event.key() == Qt::Key_Return && (held & Mods::control)) {
        text = QStringLiteral("\r");
    } else if (event.key() == Qt::Key_Slash && held == Mods::control) {
        // Control+slash is the old way of typing Control+underscore (0x1F).
        text = QStringLiteral("_");
    }
    // Empty text is folded into none, so the record carries a null pointer instead of an empty
    // string.
    send(action, event, mods, text && !text->isEmpty() ? text : std::nullopt, composing, unshiftedCodepoint(event));
}

void TerminalKeyEventHandler::keyUp(const QKeyEvent& event)
{
    if (!m_view || !m_view->coordinator()->surface()) {
        return;
    }
    const quint32 mods = Mods::fromQt(event.modifiers());
    // Its press went to the host, so no release is sent.
    if (!(mods & heldMods) && m_view->configuration().backend.isInMemory() && !directInputTableBytes(event.key()).isEmpty()) {
        return;
    }
    // A release reports Qt's modifiers as they are, without the kit's translation that a press
    // goes through.
    send(Code::keyRelease, event, mods, std::nullopt, false, unshiftedCodepoint(event));
}

void TerminalKeyEventHandler::flagsChanged(const QKeyEvent& event, bool pressed)
{
    // During composition modifier keys are part of working the input method, so the kit hears
    // nothing of them.
    if (!m_view || !m_view->coordinator()->surface() || m_inputMethodHandler->hasMarkedText()) {
        return;
    }
    const quint32 bit = modifierBit(event.key());
    if (bit == 0) {
        return;
    }
    quint32 mods = Mods::fromQt(event.modifiers());
    // The key's own bit is set or cleared explicitly, so the result does not depend on whether Qt
    // already counts it in the event. Pressing right Shift alone gives 1 + 64 = 65; releasing
    // Shift while Control is held gives 2.
    mods = pressed ? (mods | bit | rightHandBit(event.nativeVirtualKey())) : (mods & ~bit);
    send(pressed ? Code::keyPress : Code::keyRelease, event, mods, std::nullopt, false, 0);
}

} // namespace kelvra
