// What the user does to a terminal, taken alone: the input over a fed screen and an
// in-memory host output, its delegate a fake that records what the input asks of the
// terminal and the host (ticks, actions, the pointer's shape, the clipboards).

#include "GhosttyTerminal/TerminalActionQueue.h"
#include "GhosttyTerminal/TerminalHostOutput.h"
#include "GhosttyTerminal/TerminalInputModifiers.h"
#include "GhosttyTerminal/TerminalMetrics.h"
#include "GhosttyTerminal/TerminalUserInput.h"
#include "GhosttyTerminal/TerminalViewport.h"
#include "tests/ghostty_terminal/FedTerminalScreen.h"
#include "tests/ghostty_terminal/ReceivingHostConfig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kelvra;

namespace Code = TerminalKitCode;
namespace Mods = TerminalInputModifiers;

namespace {

// Builds the input with everything it works on and plays its delegate. A test sets what the fake
// host can do, drives the input through the helpers below and then reads the recorded lists. The
// inheritance is private, so tests cannot call the delegate's methods themselves, while the class
// can still pass itself to the input.
class InputTerminal : private TerminalUserInput::Delegate {
public:
    using Clipboard = std::pair<int, QByteArray>;

    // What the fake host has and does.
    bool hasSelectionClipboard = true;
    // When false, confirmClipboardRead answers that nobody can be asked, and the request is not
    // recorded.
    bool canConfirm = true;
    // What the input asked.
    int wakes = 0;
    QList<Qt::CursorShape> shapes;
    QList<Clipboard> clipboardWrites;
    // Each entry keeps the request pointer as the input gave it. A test answers later by handing
    // the same pointer to completeClipboardRequest.
    QList<std::pair<int, void*>> clipboardReads;
    QList<void*> confirmations;
    // The actions the host heard: tag, and the text of a link.
    QList<std::pair<quint32, QByteArray>> actions;

    // Three rows of twenty columns. The expected offsets and the link test's text, which fills
    // exactly one row, depend on this size.
    test::FedTerminalScreen fed { 3, 20 };
    QByteArray received;
    TerminalHostOutput host { test::receivingInto(received) };
    TerminalViewport viewport;
    TerminalActionQueue queue;
    TerminalMetrics metrics { TerminalKitSettings(), 1, 0 };
    // Declared after everything it refers to: members are built in the order of declaration and
    // destroyed in reverse, so the input exists only while its screen, host, viewport, queue and
    // metrics do.
    TerminalUserInput input { fed.vterm(), host, fed.lines(), viewport, queue, metrics, *this };

    InputTerminal()
    {
        // The screen, the cell size and the viewport's row count are set up before any test sends
        // input, since pointer positions are worked out from the cells and paging from the rows.
        host.attach(fed.vterm());
        metrics.configure();
        viewport.setRows(fed.lines().rows());
    }

    // The program asks for reports of the pointer's buttons in the SGR form; the terminal
    // tells its input as it does for every mode the program sets.
    void programTakesPointer()
    {
        // Mode 1000 asks for button presses and releases without plain motion, and 1006 selects
        // the SGR form. Feeding them changes the screen's side; the input has to be told
        // separately on the next line.
        fed.feed("\x1b[?1000h\x1b[?1006h");
        input.setPointerReports(true);
    }

    // Sends one key event and returns whether the input took it. The text stays null for keys that
    // type nothing, such as arrows and modifiers.
    bool key(quint32 keycode, quint32 mods = 0, const char* text = nullptr, int action = Code::keyPress)
    {
        TerminalKitKeyEvent event;
        event.action = action;
        event.keycode = keycode;
        event.mods = mods;
        event.text = text;
        return input.key(event);
    }

    // The middle of a cell, in points.
    void pointTo(int column, int row, quint32 mods = 0)
    {
        const TerminalRenderer::CellMetrics& cell = metrics.cell();
        // Half a cell is added in both directions, so the point falls well inside the cell
        // whatever the font's size. Column 0 lies at the left padding plus half a cell width.
        input.mousePos(metrics.paddingX() + (column + 0.5) * cell.width, metrics.paddingY() + (row + 0.5) * cell.height, mods);
    }
    bool click(int state, int button, int column, int row, quint32 mods = 0)
    {
        // The button call has no position of its own, so the pointer has to be moved first.
        pointTo(column, row, mods);
        return input.mouseButton(state, button, mods);
    }
    // The release goes through click too, which first moves the pointer to the last column while
    // the button is still down. That motion extends the selection: from 0 to 4 covers five cells.
    void drag(int fromColumn, int toColumn, quint32 mods = 0)
    {
        click(Code::mousePress, Code::mouseButtonLeft, fromColumn, 0, mods);
        click(Code::mouseRelease, Code::mouseButtonLeft, toColumn, 0, mods);
    }

    QByteArray selectedText() const
    {
        TerminalKitText text;
        if (!input.readSelection(&text)) {
            return {};
        }
        // The bytes are copied before the buffer goes. readSelection hands over an array that the
        // caller must release with delete[]; when it returns false there is nothing to free.
        const QByteArray bytes(text.text, qsizetype(text.textLength));
        delete[] text.text;
        return bytes;
    }

    // What reached the program since the last look.
    QByteArray sent()
    {
        // Output waits in the host until it is flushed. The exchange empties the record as well,
        // so each call returns only what came since the one before.
        host.flush();
        return std::exchange(received, {});
    }

private:
    void wake() override { ++wakes; }
    void dispatchActions() override
    {
        queue.dispatch([this](const TerminalKitAction& action) {
            // A link's text travels as a pointer stored in an integer word: the second word when
            // opening, the first when hovering. The byte array copies it, so the record outlives
            // the action. Other tags, and a null pointer, are recorded with empty text.
            const quint64 textWord = action.tag == Code::actionOpenUrl ? action.words[1] : action.tag == Code::actionMouseOverLink ? action.words[0] : 0;
            actions.append({ action.tag, textWord ? QByteArray(reinterpret_cast<const char*>(textWord)) : QByteArray() });
            return true;
        });
    }
    void setPointerShape(Qt::CursorShape shape) override { shapes.append(shape); }
    bool writeClipboard(int clipboard, const QByteArray& text) override
    {
        // A refused write leaves no record. False is how the host says that it has no selection
        // clipboard.
        if (clipboard == Code::clipboardSelection && !hasSelectionClipboard) {
            return false;
        }
        clipboardWrites.append({ clipboard, text });
        return true;
    }
    bool readClipboard(int clipboard, void* state) override
    {
        // With false the request was not taken on, so there is no pointer for a test to answer
        // later.
        if (clipboard == Code::clipboardSelection && !hasSelectionClipboard) {
            return false;
        }
        clipboardReads.append({ clipboard, state });
        return true;
    }
    bool confirmClipboardRead(const char*, void* state, quint32) override
    {
        if (canConfirm) {
            confirmations.append(state);
        }
        return canConfirm;
    }

};

} // namespace

TEST(TerminalUserInput, KeysReachTheProgramInItsModesUnlessTheyAreTheKitsOrInputStopped)
{
    // Each row gets a fresh terminal. `handled` is what the key call returns and `bytes` is what
    // the program receives; they differ for select all, which the kit takes for itself and so
    // sends nothing. Control with c gives 0x03, the letter's low five bits, and Control with an
    // arrow keeps its CSI form even in the application mode.
    const struct {
        const char* name;
        std::function<void(InputTerminal&)> before;
        quint32 keycode;
        quint32 mods;
        const char* text;
        int action;
        bool handled;
        QByteArray bytes;
    } cases[] = {
        { "a letter", {}, Qt::Key_A, 0, "a", Code::keyPress, true, "a" },
        { "an arrow", {}, Qt::Key_Up, 0, nullptr, Code::keyPress, true, "\x1b[A" },
        { "an arrow in the cursor keys' application mode", [](InputTerminal& t) { t.fed.feed("\x1b[?1h"); }, Qt::Key_Up, 0,
            nullptr, Code::keyPress, true, "\x1bOA" },
        { "Control and a letter", {}, Qt::Key_C, Mods::control, "c", Code::keyPress, true, "\x03" },
        { "Alt and a letter", {}, Qt::Key_B, Mods::option, "b", Code::keyPress, true, "\x1b" "b" },
        { "Control and an arrow, in either cursor keys' mode", [](InputTerminal& t) { t.fed.feed("\x1b[?1h"); }, Qt::Key_Left,
            Mods::control, nullptr, Code::keyPress, true, "\x1b[1;5D" },
        { "the keypad's 5", {}, Qt::Key_5, Mods::numericPad, "5", Code::keyPress, true, "5" },
        { "the keypad's 5 in the keypad's application mode", [](InputTerminal& t) { t.fed.feed("\x1b="); }, Qt::Key_5,
            Mods::numericPad, "5", Code::keyPress, true, "\x1bOu" },
        { "a repeat", {}, Qt::Key_A, 0, "a", Code::keyRepeat, true, "a" },
        { "a release", {}, Qt::Key_A, 0, "a", Code::keyRelease, false, "" },
        { "a modifier alone", {}, Qt::Key_Shift, Mods::shift, nullptr, Code::keyPress, false, "" },
        { "the kit's binding: select all", {}, Qt::Key_A, Mods::control | Mods::shift, "\x01", Code::keyPress, true, "" },
        { "once the program ended", [](InputTerminal& t) { t.host.stopInput(); }, Qt::Key_A, 0, "a", Code::keyPress, false, "" },
        { "once the terminal shut down", [](InputTerminal& t) { t.input.shutDown(); }, Qt::Key_A, 0, "a", Code::keyPress,
            false, "" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        InputTerminal terminal;
        // An empty function means that the row needs no preparation.
        if (entry.before) {
            entry.before(terminal);
        }
        // Drops whatever the preparation sent, so the next look holds the key's bytes alone.
        terminal.sent();
        EXPECT_EQ(terminal.key(entry.keycode, entry.mods, entry.text, entry.action), entry.handled);
        EXPECT_EQ(terminal.sent(), entry.bytes);
    }
}

TEST(TerminalUserInput, TypingBringsTheViewBackFromTheScrollbackAndWakesTheHost)
{
    InputTerminal terminal;
    // Seven lines on three rows leave 5, 6 and 7 visible and put four into the scrollback, enough
    // for a full page of three rows back.
    terminal.fed.feed("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7");
    ASSERT_TRUE(terminal.key(Qt::Key_PageUp, Mods::shift));
    EXPECT_EQ(terminal.viewport.offset(), 3) << "a page back";
    EXPECT_EQ(terminal.sent(), "") << "the page went to the view, not to the program";

    // The paging key may already have woken the host, so only wakes after this point count.
    const int wakes = terminal.wakes;
    terminal.input.text("ls");
    EXPECT_EQ(terminal.viewport.offset(), 0);
    EXPECT_EQ(terminal.sent(), "ls");
    EXPECT_GT(terminal.wakes, wakes);
}

TEST(TerminalUserInput, APasteReadsTheClipboardAndIsBracketedWhenTheProgramAskedForIt)
{
    // `asks` tells whether the user is expected to be asked before anything is sent. The newline
    // in the risky rows is what makes the input ask, and it reaches the program as a carriage
    // return.
    const struct {
        const char* name;
        QByteArray mode;
        bool canConfirm;
        const char* clipboard;
        bool asks;
        QByteArray bytes;
    } cases[] = {
        { "plain text", "", true, "ls -l", false, "ls -l" },
        { "in the bracketed paste mode", "\x1b[?2004h", true, "make", false, "\x1b[200~make\x1b[201~" },
        { "a line that could run: once the user agreed", "", true, "rm -r build\n", true, "rm -r build\r" },
        { "a line that could run, with no one to ask", "", false, "rm -r build\n", false, "" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        InputTerminal terminal;
        terminal.canConfirm = entry.canConfirm;
        // An empty mode feeds nothing and leaves bracketed paste off.
        terminal.fed.feed(entry.mode);
        ASSERT_TRUE(terminal.key(Qt::Key_V, Mods::control | Mods::shift, "\x16"));
        ASSERT_EQ(terminal.clipboardReads.size(), 1);
        EXPECT_EQ(terminal.clipboardReads[0].first, Code::clipboardStandard);
        void* request = terminal.clipboardReads[0].second;

        // The last argument says whether the user has agreed. This first answer comes without
        // consent, as a plain clipboard read would deliver it.
        terminal.input.completeClipboardRequest(entry.clipboard, request, false);
        // The confirmation must carry the same request pointer as the read, since the later answer
        // is matched by it.
        EXPECT_EQ(terminal.confirmations, entry.asks ? QList<void*> { request } : QList<void*> {});
        if (entry.asks) {
            EXPECT_EQ(terminal.sent(), "") << "nothing before the user agreed";
            terminal.input.completeClipboardRequest(entry.clipboard, request, true);
        }
        EXPECT_EQ(terminal.sent(), entry.bytes);
        // The request is already finished here, either sent or, with no one to ask, dropped.
        // Answering it again with consent must not send the text.
        terminal.input.completeClipboardRequest(entry.clipboard, request, true);
        EXPECT_EQ(terminal.sent(), "") << "a request is answered once";
    }
}

TEST(TerminalUserInput, ThePointerSelectsUnlessTheProgramTakesItWithoutShift)
{
    // In SGR reports the first number is the button and cells count from 1, so a drag from column
    // 0 to 4 gives a press (M) at 1;1 and a release (m) at 5;1. Either the program gets the drag
    // or the user gets a selection, not both.
    const struct {
        const char* name;
        bool programTakesPointer;
        quint32 mods;
        QByteArray bytes;
        QByteArray selected;
    } cases[] = {
        { "a program that takes no reports", false, 0, "", "hello" },
        { "a program that takes the pointer", true, 0, "\x1b[<0;1;1M\x1b[<0;5;1m", "" },
        { "the same with Shift held", true, Mods::shift, "", "hello" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        InputTerminal terminal;
        terminal.fed.feed("hello world");
        if (entry.programTakesPointer) {
            terminal.programTakesPointer();
        }
        terminal.drag(0, 4, entry.mods);
        EXPECT_EQ(terminal.sent(), entry.bytes);
        EXPECT_EQ(terminal.selectedText(), entry.selected);
        // Exactly one write is expected for the whole drag, and none when nothing was selected.
        const QList<InputTerminal::Clipboard> written { { Code::clipboardSelection, entry.selected } };
        EXPECT_EQ(terminal.clipboardWrites, entry.selected.isEmpty() ? QList<InputTerminal::Clipboard> {} : written)
            << "a finished selection becomes the selection clipboard";
    }
}

TEST(TerminalUserInput, ASwitchOfScreensEndsTheSelection)
{
    InputTerminal terminal;
    terminal.fed.feed("hello world");
    terminal.drag(0, 4);
    ASSERT_TRUE(terminal.input.hasSelection());
    // The fed screen itself is not switched; telling the input is enough to drop the selection.
    terminal.input.setAlternateScreen(true);
    EXPECT_FALSE(terminal.input.hasSelection());
}

TEST(TerminalUserInput, TheMiddleButtonPastesTheSelectionClipboardUnlessTheProgramTakesIt)
{
    // Button 1 in the report is the middle one, and column 3 counted from 0 becomes 4. The row
    // without a selection clipboard expects no read and no bytes, since the fake host refuses the
    // request.
    const struct {
        const char* name;
        bool hasSelectionClipboard;
        bool programTakesPointer;
        quint32 mods;
        bool reads;
        QByteArray bytes;
    } cases[] = {
        { "a host with a selection clipboard", true, false, 0, true, "ls" },
        { "a host without one", false, false, 0, false, "" },
        { "a program that takes the pointer", true, true, 0, false, "\x1b[<1;4;1M" },
        { "the same with Shift held", true, true, Mods::shift, true, "ls" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        InputTerminal terminal;
        terminal.hasSelectionClipboard = entry.hasSelectionClipboard;
        if (entry.programTakesPointer) {
            terminal.programTakesPointer();
        }
        terminal.click(Code::mousePress, Code::mouseButtonOther, 3, 0, entry.mods);
        ASSERT_EQ(terminal.clipboardReads.size(), entry.reads ? 1 : 0);
        if (entry.reads) {
            EXPECT_EQ(terminal.clipboardReads[0].first, Code::clipboardSelection);
            // The release is sent only in the rows that paste, which is why the row for a program
            // that takes the pointer expects a press report and nothing after it.
            terminal.click(Code::mouseRelease, Code::mouseButtonOther, 3, 0, entry.mods);
            EXPECT_EQ(terminal.clipboardReads.size(), 1) << "only the press pastes";
            terminal.input.completeClipboardRequest("ls", terminal.clipboardReads[0].second, false);
        }
        EXPECT_EQ(terminal.sent(), entry.bytes);
    }
}

TEST(TerminalUserInput, TheWheelScrollsTheViewOrGoesToAFullScreenProgram)
{
    // One wheel step stands for three lines. That means three rows of scrollback on the main
    // screen, three Up arrows on the alternate screen, or three reports of button 64, the wheel
    // turned up, for a program that takes the pointer.
    const struct {
        const char* name;
        bool alternateScreen;
        bool programTakesPointer;
        quint32 mods;
        int offset;
        QByteArray bytes;
    } cases[] = {
        { "the main screen: three lines back", false, false, 0, 3, "" },
        { "the alternate screen: arrow keys", true, false, 0, 0, "\x1b[A\x1b[A\x1b[A" },
        { "the alternate screen with Shift: nothing to scroll", true, false, Mods::shift, 0, "" },
        { "a program that takes the pointer: wheel reports", false, true, 0, 0, QByteArray("\x1b[<64;1;1M").repeated(3) },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        InputTerminal terminal;
        // Four of the seven lines are in the scrollback, so a move of three is not cut short.
        terminal.fed.feed("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7");
        terminal.input.setAlternateScreen(entry.alternateScreen);
        if (entry.programTakesPointer) {
            terminal.programTakesPointer();
        }
        // Shift reaches the input with the pointer's position; the scroll call below passes zero
        // as its last argument. The input has to remember the modifiers of the last move.
        terminal.pointTo(0, 0, entry.mods);
        terminal.sent();
        terminal.input.mouseScroll(0, 1, 0);
        EXPECT_EQ(terminal.viewport.offset(), entry.offset);
        EXPECT_EQ(terminal.sent(), entry.bytes);
    }
}

TEST(TerminalUserInput, ControlShowsALinkUnderThePointerAndAClickOpensIt)
{
    InputTerminal terminal;
    // The text is exactly twenty characters and fills the row. The link runs from column 3 to 19,
    // so column 6 is inside it.
    terminal.fed.feed("go https://ex.test/a");
    terminal.pointTo(6, 0);
    EXPECT_TRUE(terminal.shapes.isEmpty()) << "no link without Control";

    // The pointer does not move here: pressing Control alone must bring up the link. The key still
    // counts as not handled, because it sends nothing to the program.
    ASSERT_FALSE(terminal.key(Qt::Key_Control, Mods::control));
    EXPECT_EQ(terminal.shapes, QList<Qt::CursorShape> { Qt::PointingHandCursor });
    EXPECT_TRUE(terminal.actions.contains(std::pair<quint32, QByteArray>(Code::actionMouseOverLink, "https://ex.test/a")));

    // Forgets the hover actions, so the open action found below must come from the click.
    terminal.actions.clear();
    EXPECT_TRUE(terminal.click(Code::mousePress, Code::mouseButtonLeft, 6, 0, Mods::control));
    EXPECT_TRUE(terminal.actions.contains(std::pair<quint32, QByteArray>(Code::actionOpenUrl, "https://ex.test/a")));
    EXPECT_FALSE(terminal.input.hasSelection()) << "the click opened the link instead of selecting";

    // The release arrives with no modifiers and, though not handled either, takes the hand away
    // again.
    ASSERT_FALSE(terminal.key(Qt::Key_Control, 0, nullptr, Code::keyRelease));
    EXPECT_EQ(terminal.shapes.last(), Qt::IBeamCursor);
}
