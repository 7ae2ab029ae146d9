// What the user does, as the bytes a terminal program receives, through the host output of
// an in-memory session.

#include "GhosttyTerminal/TerminalHostOutput.h"
#include "GhosttyTerminal/TerminalInputEncoder.h"
#include "GhosttyTerminal/TerminalInputModifiers.h"
#include "tests/ghostty_terminal/ReceivingHostConfig.h"

#include <gtest/gtest.h>

#include <vterm.h>

using namespace kelvra;

namespace Code = TerminalKitCode;
namespace Mods = TerminalInputModifiers;

namespace {

// An encoder on a real libvterm terminal of 24 rows and 80 columns, with the host output collected
// in received. The vterm is declared before output and encoder because the encoder is built from
// it and from output.
struct EncodingTerminal {
    QByteArray received;
    VTerm* vterm = vterm_new(24, 80);
    TerminalHostOutput output { test::receivingInto(received) };
    TerminalInputEncoder encoder { vterm, output };

    EncodingTerminal()
    {
        vterm_set_utf8(vterm, 1);
        output.attach(vterm);
        // The hard reset puts the terminal into its initial modes, so a test sees only the modes
        // it sets through program().
        vterm_state_reset(vterm_obtain_state(vterm), 1);
    }
    ~EncodingTerminal() { vterm_free(vterm); }

    // A program's request, such as a mode change.
    void program(const QByteArray& bytes) { vterm_input_write(vterm, bytes.constData(), size_t(bytes.size())); }

    // Flushes what the host output still holds, then hands over the bytes and empties received, so
    // each call returns only what came since the last one.
    QByteArray sent()
    {
        output.flush();
        return std::exchange(received, {});
    }
};

} // namespace

TEST(TerminalInputEncoder, KeysBecomeTheBytesTerminalsSend)
{
    // Control keeps the low five bits of the character: c is 0x63 and becomes 0x03, [ is 0x5b and
    // becomes 0x1b, and a space becomes a zero byte. Option puts an escape in front. Keys that
    // type no text have a null text and send a sequence, where the modifier is 1 plus 4 for
    // Control, hence the 5 in Control+Left.
    const struct {
        quint32 keycode;
        quint32 mods;
        const char* text;
        QByteArray bytes;
    } cases[] = {
        { Qt::Key_A, 0, "a", "a" },
        { Qt::Key_C, Mods::control, "c", "\x03" },
        { Qt::Key_Space, Mods::control, " ", QByteArray(1, '\0') },
        { Qt::Key_BracketLeft, Mods::control, "[", "\x1b" },
        { Qt::Key_X, Mods::option, "x", "\x1bx" },
        { Qt::Key_C, Mods::control | Mods::option, "c", "\x1b\x03" },
        { Qt::Key_Return, Mods::shift | Mods::control, "\r", "\r" },
        { Qt::Key_Return, Mods::option, "\r", "\x1b\r" },
        { Qt::Key_Up, 0, nullptr, "\x1b[A" },
        { Qt::Key_Left, Mods::control, nullptr, "\x1b[1;5D" },
        { Qt::Key_F5, 0, nullptr, "\x1b[15~" },
        { Qt::Key_Backspace, 0, nullptr, "\x7f" },
        { Qt::Key_5, Mods::numericPad, "5", "5" },
        { Qt::Key_E, 0, "é", "\xc3\xa9" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.bytes.toHex().toStdString());
        // A new terminal for each case, so that no bytes or modes carry over.
        EncodingTerminal terminal;
        TerminalKitKeyEvent event;
        event.keycode = entry.keycode;
        event.mods = entry.mods;
        event.text = entry.text;
        EXPECT_TRUE(terminal.encoder.key(event));
        EXPECT_EQ(terminal.sent(), entry.bytes);
    }
}

TEST(TerminalInputEncoder, BindingsAreNamedOnceForKeysAndForTheirNames)
{
    TerminalKitKeyEvent copy;
    copy.keycode = Qt::Key_C;
    // Caps Lock is held as well to show that it does not keep the binding from matching.
    copy.mods = Mods::control | Mods::shift | Mods::capsLock;
    EXPECT_EQ(TerminalInputEncoder::bindingFor(copy), TerminalBinding::copyToClipboard);
    // Only the action changes here: releasing the same keys triggers nothing, so one keystroke
    // cannot copy twice.
    copy.action = Code::keyRelease;
    EXPECT_EQ(TerminalInputEncoder::bindingFor(copy), std::nullopt);
    TerminalKitKeyEvent plain;
    plain.keycode = Qt::Key_C;
    plain.mods = Mods::control;
    EXPECT_EQ(TerminalInputEncoder::bindingFor(plain), std::nullopt) << "Control+C goes to the program";
    EXPECT_EQ(TerminalInputEncoder::bindingNamed(QStringLiteral("scroll_page_down")), TerminalBinding::scrollPageDown);
    EXPECT_EQ(TerminalInputEncoder::bindingNamed(QStringLiteral("paste")), std::nullopt);
}

TEST(TerminalInputEncoder, DirectKeysFollowTheCursorKeyModeAndStayApartFromTheHostsBytes)
{
    EncodingTerminal terminal;
    EXPECT_EQ(terminal.encoder.directKey(Qt::Key_Up), "\x1b[A");
    // Switches on the application cursor key mode, in which arrows start with ESC O instead of ESC
    // [.
    terminal.program("\x1b[?1h");
    EXPECT_EQ(terminal.encoder.directKey(Qt::Key_Up), "\x1bOA");
    EXPECT_EQ(terminal.encoder.directKey(Qt::Key_A), QByteArray());
    // directKey returns its bytes to the caller and sends none of them, so the host has received
    // nothing.
    EXPECT_EQ(terminal.sent(), QByteArray());
}

TEST(TerminalInputEncoder, APasteIsBracketedOnRequestAndCannotEndTheBracketItself)
{
    EncodingTerminal terminal;
    // Both CRLF and a lone line feed become one carriage return, the byte the Return key sends.
    terminal.encoder.paste(QStringLiteral("one\r\ntwo\n\x1b[201~three"));
    EXPECT_EQ(terminal.sent(), "one\rtwo\r\x1b[201~three") << "without brackets the text goes as it is";
    terminal.program("\x1b[?2004h");
    // Taking out the inner end marker joins ESC[2 and 01~ into a new one, so a single pass would
    // not do. Once that is gone too, only "ab" is left between the brackets.
    terminal.encoder.paste(QStringLiteral("a\x1b[201~\x1b[2\x1b[201~01~b"));
    EXPECT_EQ(terminal.sent(), "\x1b[200~ab\x1b[201~") << "a marker made by taking one out goes too";
}

TEST(TerminalInputEncoder, TheWheelScrollsFullScreenProgramsByArrowsOrReports)
{
    EncodingTerminal terminal;
    // Positive steps scroll up and negative ones down, with one arrow key for each step.
    terminal.encoder.wheel(2, false, 0);
    EXPECT_EQ(terminal.sent(), "\x1b[A\x1b[A");
    terminal.encoder.wheel(-50, false, 0);
    EXPECT_EQ(terminal.sent(), QByteArray("\x1b[B").repeated(20)) << "at most twenty steps at a time";
    // Asks for mouse button reports, in the SGR form with decimal numbers.
    terminal.program("\x1b[?1000h\x1b[?1006h");
    terminal.encoder.wheel(1, true, 0);
    // 64 is the button number of the wheel turned up. The position counts from 1, so this is the
    // top left cell.
    EXPECT_EQ(terminal.sent(), "\x1b[<64;1;1M");
}
