// What a program writes, taken in: text reaches the screen, commands become actions,
// clipboard requests and colour replies.

#include "GhosttyTerminal/TerminalActionQueue.h"
#include "GhosttyTerminal/TerminalHostOutput.h"
#include "GhosttyTerminal/TerminalMetrics.h"
#include "GhosttyTerminal/TerminalProgramOutput.h"
#include "tests/ghostty_terminal/FedTerminalScreen.h"
#include "tests/ghostty_terminal/ReceivingHostConfig.h"

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// Feeds program bytes through the output parser into a small screen of 3 by 20 cells and collects
// what comes out on each side: replies, clipboard reads and writes, actions and cells. The members
// build on one another in declaration order, from the fed screen to the host and then the output
// that ties them together, so their order must stay. Replies wait in the host until it is flushed.
// The table tests run their cases once as a single write and once byte by byte, which splits the
// escape sequences at every possible place.
struct ProgramTerminal {
    QByteArray replies;
    QList<char> reads;
    QList<QByteArray> writes;
    test::FedTerminalScreen fed { 3, 20 };
    VTerm* vterm = fed.vterm();
    TerminalScreen& screen = fed.screen();
    TerminalActionQueue actions;
    // The background has three different bytes, so a colour reply with swapped channels would
    // show: 0x12, 0x34, 0x56 must come back as 1212/3434/5656.
    TerminalKitSettings settings = [] {
        TerminalKitSettings made;
        made.background = QColor(0x12, 0x34, 0x56);
        return made;
    }();
    TerminalMetrics metrics { settings, 1, 0 };
    TerminalHostOutput host { test::receivingInto(replies) };
    // The two callbacks only record: the first gets the selector of a clipboard read, the second
    // the decoded text of a clipboard write.
    TerminalProgramOutput output { vterm, screen, actions, host, metrics,
        { [this](char selector) { reads.append(selector); }, [this](const QByteArray& text) { writes.append(text); } } };

    ProgramTerminal() { host.attach(vterm); }

    // What the program wrote, as one write or byte by byte.
    void feed(const QByteArray& bytes, bool byteByByte)
    {
        if (!byteByByte) {
            output.feed(bytes);
            return;
        }
        for (const char byte : bytes) {
            // The view covers a single byte of the array, so whatever the parser needs from
            // earlier bytes it has to keep itself between calls.
            output.feed(QByteArrayView(&byte, 1));
        }
    }

    QString row(int index)
    {
        QString text;
        for (int column = 0; column < screen.columns(); ++column) {
            const char32_t ch = screen.line(index).at(column).ch;
            // An unwritten cell holds 0 and becomes a space, which keeps gaps between letters: a
            // line drawn in column 0 and a q in column 2 read as "─ q".
            text += ch == 0 ? QStringLiteral(" ") : QString::fromUcs4(&ch, 1);
        }
        // Leading blanks go as well as trailing ones, so the result does not tell in which column
        // the text starts.
        return text.trimmed();
    }

    QByteArray takeReplies()
    {
        // Replies reach the byte array only on a flush; without it the result could lack the
        // latest ones. The exchange empties the array, so each call returns just what is new.
        host.flush();
        return std::exchange(replies, {});
    }

    QList<quint32> actionTags()
    {
        QList<quint32> tags;
        actions.dispatch([&](const TerminalKitAction& action) {
            tags.append(action.tag);
            return true;
        });
        return tags;
    }
};

} // namespace

TEST(TerminalProgramOutput, CommandsSplitAcrossWritesActOnceWhole)
{
    ProgramTerminal terminal;
    terminal.output.feed("ab\x1b]2;ti");
    // The literal is broken after \x07 because a following c would be read as another hex digit.
    // This write ends the title begun above, prints c, asks to read clipboard p, writes "hi" in
    // base64 to c, asks for the background colour, and repeats the last character twice, which
    // makes "abccc".
    terminal.output.feed("tle\x07" "c\x1b]52;p;?\x1b\\\x1b]52;c;aGk=\x07\x1b]11;?\x07\x1b[2b");
    EXPECT_EQ(terminal.actionTags(), QList<quint32> { TerminalKitCode::actionSetTitle });
    EXPECT_EQ(terminal.reads, QList<char> { 'p' });
    EXPECT_EQ(terminal.writes, QList<QByteArray> { "hi" });
    terminal.host.flush();
    EXPECT_EQ(terminal.replies, "\x1b]11;rgb:1212/3434/5656\x1b\\");
    QString row;
    for (int column = 0; column < 5; ++column) {
        row += QChar(char16_t(terminal.screen.line(0).at(column).ch));
    }
    EXPECT_EQ(row, QStringLiteral("abccc")) << "the text went to the screen and the repeat request was ours";
}

TEST(TerminalProgramOutput, AProgramThatEndedWritesNoClipboard)
{
    ProgramTerminal terminal;
    // The same clipboard write gave "hi" in the test above; stopping the host's input is the only
    // difference.
    terminal.host.stopInput();
    terminal.output.feed("\x1b]52;c;aGk=\x07");
    EXPECT_TRUE(terminal.writes.isEmpty());
}

// libvterm 0.1.4 saves the cursor without its character sets; the kit puts the saved ones
// back, as a VT100 does: the designations of G0 to G3 and the set shifted into GL.
TEST(TerminalProgramOutput, ARestoredCursorDrawsInTheCharacterSetsItWasSavedWith)
{
    // In the first case ESC ( 0 puts line graphics into G0, ESC 7 saves, and ESC ( B returns to
    // ASCII, so the q in column 3 is plain. ESC 8 goes back to column 1 with the graphics set,
    // where q draws U+2500. The literals are split after \x1b wherever the next character is a hex
    // digit such as 7, 8 or c.
    const struct {
        const char* name;
        QByteArray bytes;
        QString row;
    } cases[] = {
        { "DECSC and DECRC", "\x1b(0\x1b" "7\x1b(B\x1b[1;3Hq\x1b" "8q", QStringLiteral("\u2500 q") },
        { "the set shifted into GL", "\x1b)0\x0e\x1b" "7\x0f\x1b[1;3Hq\x1b" "8q", QStringLiteral("\u2500 q") },
        { "G2 shifted in", "\x1b*0\x1bn\x1b" "7\x0f\x1b[1;3Hq\x1b" "8q", QStringLiteral("\u2500 q") },
        { "ASCII saved, graphics after", "\x1b" "7\x1b(0\x1b[1;3Hq\x1b" "8q", QStringLiteral("q \u2500") },
        { "the alternate screen's save", "\x1b(0\x1b[?1049h\x1b(B\x1b[?1049lq", QStringLiteral("\u2500") },
        { "a set libvterm does not know keeps the old one", "\x1b(0\x1b(1\x1b" "7\x1b(B\x1b" "8q", QStringLiteral("\u2500") },
        { "British", "\x1b(A\x1b" "7\x1b(B\x1b" "8#", QStringLiteral("\u00a3") },
        { "a restore with nothing saved: ASCII", "\x1b(0\x1b" "8q", QStringLiteral("q") },
        { "a hard reset: ASCII", "\x1b(0\x1b" "cq", QStringLiteral("q") },
    };
    for (const bool byteByByte : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ""));
            // A new terminal for each case, since character sets and the saved cursor would
            // otherwise carry over into the next one.
            ProgramTerminal terminal;
            terminal.feed(c.bytes, byteByByte);
            EXPECT_EQ(terminal.row(0), c.row);
        }
    }
}

// libvterm 0.1.4 drops SGR 8; the kit keeps it on the screen's pen, and with the saved cursor.
TEST(TerminalProgramOutput, ConcealedTextIsMarkedAsItIsWritten)
{
    // An 8 that belongs to a colour must not conceal: 38;5;8 and 38;2;8;8;8 use up their numbers,
    // while in 38;5;1;8 the colour ends at 1 and the 8 after it counts on its own.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* concealed; // per column of "abc": c concealed, . not
    } cases[] = {
        { "on and off", "\x1b[8ma\x1b[28mbc", "c.." },
        { "among others", "\x1b[1;8;4mab\x1b[0mc", "cc." },
        { "a reset without parameters", "\x1b[8mab\x1b[mc", "cc." },
        { "colour 8 is a colour", "\x1b[38;5;8ma\x1b[48:5:8mb\x1b[38;2;8;8;8mc", "..." },
        { "after a colour", "\x1b[38;5;1;8mabc", "ccc" },
        { "saved with the cursor", "\x1b[8m\x1b" "7\x1b[0m\x1b[1;3Ha\x1b" "8bc", "cc." },
        { "a hard reset", "\x1b[8ma\x1b" "cbc", "..." },
        { "an erase conceals nothing", "\x1b[8m\x1b[2J\x1b[H\x1b[28mabc", "..." },
    };
    for (const bool byteByByte : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ""));
            ProgramTerminal terminal;
            terminal.feed(c.bytes, byteByByte);
            QString concealed;
            for (int column = 0; column < 3; ++column) {
                // Looks at the mark on the cell and not at its character, which stays on the
                // screen while concealed.
                concealed += (terminal.screen.line(0).at(column).attributes & TerminalCell::concealed) ? QLatin1Char('c') : QLatin1Char('.');
            }
            EXPECT_EQ(concealed, QLatin1String(c.concealed));
        }
    }
}

// The reports libvterm 0.1.4 leaves out or gets wrong are answered by the kit; the ones it
// gets right are left to it. Under origin mode the cursor is reported from the margins'
// corner and stays where it was.
TEST(TerminalProgramOutput, ReportsAVT100Gives)
{
    // Some requests must stay unanswered: the first case sends three and expects two replies, as
    // does the second. Under origin mode with rows 2 to 3 as margins, moving to 2;5 lands on
    // screen row 3, yet the report says 2;5.
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray replies;
    } cases[] = {
        { "tertiary device attributes", "\x1b[=c\x1b[=0c\x1b[=1c", "\x1bP!|00000000\x1b\\\x1bP!|00000000\x1b\\" },
        { "terminal parameters", "\x1b[x\x1b[1x\x1b[2x", "\x1b[2;1;1;128;128;1;0x\x1b[3;1;1;128;128;1;0x" },
        { "cursor position", "\x1b[2;4H\x1b[6n\x1b[?6n", "\x1b[2;4R\x1b[?2;4R" },
        { "under origin mode", "\x1b[2;3r\x1b[?6h\x1b[2;5H\x1b[6n\x1b[?6n", "\x1b[2;5R\x1b[?2;5R" },
        { "under origin mode with left and right margins", "\x1b[?69h\x1b[3;10s\x1b[?6h\x1b[1;2H\x1b[6n", "\x1b[1;2R" },
        { "origin mode off again", "\x1b[2;3r\x1b[?6h\x1b[?6l\x1b[3;4H\x1b[6n", "\x1b[3;4R" },
        { "origin mode after a hard reset", "\x1b[2;3r\x1b[?6h\x1b" "c\x1b[3;4H\x1b[6n", "\x1b[3;4R" },
        { "a cursor restored above the margins", "\x1b" "7\x1b[2;3r\x1b[?6h\x1b" "8\x1b[6n", "\x1b[1;1R" },
    };
    for (const bool byteByByte : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ""));
            ProgramTerminal terminal;
            terminal.feed(c.bytes, byteByByte);
            // Compares all the replies at once, so an extra one, such as the same report answered
            // by both libvterm and the kit, fails as well as a missing one.
            EXPECT_EQ(terminal.takeReplies(), c.replies);
        }
    }

    ProgramTerminal terminal;
    // Row 2 inside margins that begin at row 2 is screen row 3, so the X belongs at index 2,
    // column index 4. The column needs its own check below because row() trims the blanks before
    // it.
    terminal.output.feed("\x1b[2;3r\x1b[?6h\x1b[2;5H\x1b[6nX");
    EXPECT_EQ(terminal.row(2), QStringLiteral("X")) << "the cursor came back to where it was asked about";
    EXPECT_EQ(terminal.screen.line(2).at(4).ch, U'X');
}
