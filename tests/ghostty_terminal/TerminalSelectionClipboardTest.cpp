// The selection clipboard of our kit, as a Linux terminal keeps it: a finished selection is
// written to it, and the middle button pastes from it (bracketed when the program asked),
// unless the program takes the pointer. The kit meets a host of its own here, which records
// every clipboard call.

#include "GhosttyTerminal/InMemoryTerminalSession.h"
#include "GhosttyTerminal/TerminalInputModifiers.h"
#include "GhosttyTerminal/TerminalKit.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

namespace Code = TerminalKitCode;

// Stands in for the application around the kit, with one app and one surface on an in-memory
// session. The clipboard callbacks capture nothing and find this object through their user
// pointer, which is the surface's userdata, and the session's lambda holds `this` as well. A host
// must therefore stay where it was built: a copy or a move would leave those pointers on the old
// object.
class ClipboardHost {
public:
    QList<std::pair<int, QByteArray>> writes;
    // The clipboard asked for, with the request's state. A test hands that state to answerRead to
    // finish the paste.
    QList<std::pair<int, void*>> reads;
    // What the terminal sent to the program. It grows in tick(), so it is up to date after any
    // helper that ends with one.
    QByteArray sent;

    explicit ClipboardHost(bool hasSelectionClipboard)
    {
        m_runtime.supportsSelectionClipboard = hasSelectionClipboard;
        // Records the request and returns true without any text, so the paste stays open until the
        // test answers it.
        m_runtime.readClipboardCallback = [](void* user, int clipboard, void* state) {
            static_cast<ClipboardHost*>(user)->reads.append({ clipboard, state });
            return true;
        };
        m_runtime.writeClipboardCallback = [](void* user, int clipboard, const TerminalKitClipboardContent* content, size_t) {
            // Keeps the first content entry, read up to its terminating zero; further entries are
            // not recorded.
            static_cast<ClipboardHost*>(user)->writes.append({ clipboard, QByteArray(content[0].data) });
        };
        m_kit.configFinalize(m_config);
        m_app = m_kit.appNew(&m_runtime, m_config);
        TerminalKitSurfaceConfig options = m_kit.surfaceConfigNew();
        options.userdata = this;
        options.backend = Code::backendInMemory;
        // A raw pointer to the session. The shared pointer in m_session keeps it valid until the
        // destructor has freed the surface.
        options.receive_userdata = m_session.get();
        options.receive_buffer = &InMemoryTerminalSession::receiveBufferCallback;
        options.receive_resize = &InMemoryTerminalSession::receiveResizeCallback;
        m_surface = m_kit.surfaceNew(m_app, &options);
        m_session->attachSurface(&m_kit, m_surface);
        // A provisional size, set so that the cell can be measured; the final height below is
        // worked out from that cell.
        m_kit.surfaceSetSize(m_surface, 640, 200);
        m_cell = m_kit.surfaceSize(m_surface);
        // Two rows: what the tests write fills the screen.
        m_kit.surfaceSetSize(m_surface, 640, 2 * m_cell.cellHeightPixels + 4);
    }

    ~ClipboardHost()
    {
        // Taken down in the reverse order of the constructor: the session lets go of the surface
        // first, then surface, app and configuration are freed, each before what it was made from.
        m_session->detachSurface(m_surface);
        m_kit.surfaceFree(m_surface);
        m_kit.appFree(m_app);
        m_kit.configFree(m_config);
    }

    void feed(const QByteArray& bytes)
    {
        m_session->feed(bytes);
        tick();
    }

    // The middle of a cell, in points (the padding is two points, the scale 1).
    QPointF cell(int column, int row) const
    {
        // With a cell of 8 by 16 pixels, cell(4, 0) is x = 2 + 4.5 * 8 = 38 and y = 2 + 0.5 * 16 =
        // 10.
        return { 2 + (column + 0.5) * m_cell.cellWidthPixels, 2 + (row + 0.5) * m_cell.cellHeightPixels };
    }

    void press(int button, QPointF at, quint32 mods = 0)
    {
        // The position goes first, because the button call carries none: the press counts where
        // the pointer was last put.
        m_kit.surfaceMousePos(m_surface, at.x(), at.y(), mods);
        m_kit.surfaceMouseButton(m_surface, Code::mousePress, button, mods);
        tick();
    }
    void release(int button, QPointF at, quint32 mods = 0)
    {
        // This move comes while the button is still down, so it is what stretches a drag from its
        // press to its end.
        m_kit.surfaceMousePos(m_surface, at.x(), at.y(), mods);
        m_kit.surfaceMouseButton(m_surface, Code::mouseRelease, button, mods);
        tick();
    }
    void drag(QPointF from, QPointF to)
    {
        press(Code::mouseButtonLeft, from);
        release(Code::mouseButtonLeft, to);
    }

    void answerRead(void* state, const char* text)
    {
        // `state` must come from an entry of `reads`. The tick that follows carries the pasted
        // bytes into `sent`.
        m_kit.surfaceCompleteClipboardRequest(m_surface, text, state, false);
        tick();
    }

    bool hasSelection() { return m_kit.surfaceHasSelection(m_surface); }

    bool binding(const char* action)
    {
        const bool done = m_kit.surfaceBindingAction(m_surface, action, strlen(action));
        tick();
        return done;
    }

private:
    void tick()
    {
        // The order matters: the app's tick does the kit's pending work, the event loop then runs
        // what was queued, and only after both are the received bytes moved to `sent`.
        m_kit.appTick(m_app);
        QCoreApplication::processEvents();
        sent += m_received;
        m_received.clear();
    }

    // Members are initialised in the order they are declared, and m_config is made by calling
    // m_kit, so m_kit has to stay above it.
    TerminalKit& m_kit = TerminalKit::standard();
    TerminalKitConfig m_config = m_kit.configNew();
    TerminalKitRuntimeConfig m_runtime;
    TerminalKitApp m_app = nullptr;
    QByteArray m_received;
    // Declared after m_received, which its lambda appends to, so the buffer is destroyed later
    // than this reference to the session.
    std::shared_ptr<InMemoryTerminalSession> m_session
        = std::make_shared<InMemoryTerminalSession>([this](const QByteArray& bytes) { m_received += bytes; }, nullptr);
    TerminalKitSurface m_surface = nullptr;
    TerminalKitSurfaceSize m_cell;
};

} // namespace

TEST(TerminalSelectionClipboard, AFinishedSelectionIsWrittenToTheSelectionClipboard)
{
    const struct {
        const char* name;
        std::function<void(ClipboardHost&)> select;
        QList<std::pair<int, QByteArray>> writes;
    } cases[] = {
        { "a drag, once it ends", [](ClipboardHost& host) { host.drag(host.cell(0, 0), host.cell(4, 0)); },
            { { Code::clipboardSelection, "hello" } } },
        { "a drag over two lines", [](ClipboardHost& host) { host.drag(host.cell(6, 0), host.cell(2, 1)); },
            { { Code::clipboardSelection, "world\nsec" } } },
        { "a double click: the word", [](ClipboardHost& host) {
             // Two presses in a row on the same cell make the double click. Column 7 is the "o" of
             // "world", which spans columns 6 to 10. The first click must add no write of its own.
             host.press(Code::mouseButtonLeft, host.cell(7, 0));
             host.release(Code::mouseButtonLeft, host.cell(7, 0));
             host.press(Code::mouseButtonLeft, host.cell(7, 0));
             host.release(Code::mouseButtonLeft, host.cell(7, 0));
         },
            { { Code::clipboardSelection, "world" } } },
        { "a click selects nothing", [](ClipboardHost& host) { host.drag(host.cell(2, 0), host.cell(2, 0)); }, {} },
        { "select all", [](ClipboardHost& host) { host.binding("select_all"); },
            { { Code::clipboardSelection, "hello world\nsecond line" } } },
        { "copy: the standard clipboard only", [](ClipboardHost& host) {
             host.binding("select_all");
             // Drops the write that select_all just caused, so the list shows what the copy alone
             // does.
             host.writes.clear();
             host.binding("copy_to_clipboard");
         },
            { { Code::clipboardStandard, "hello world\nsecond line" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case, so that no selection, click count or recorded write carries
        // over to the next.
        ClipboardHost host(true);
        host.feed("hello world\r\nsecond line");
        c.select(host);
        // The whole list is compared, so a second write, or one made before the drag ended, fails
        // too.
        EXPECT_EQ(host.writes, c.writes);
    }
}

TEST(TerminalSelectionClipboard, TheMiddleButtonPastesTheSelectionClipboard)
{
    ClipboardHost host(true);
    host.press(Code::mouseButtonOther, host.cell(3, 0));
    ASSERT_EQ(host.reads.size(), 1);
    EXPECT_EQ(host.reads.first().first, Code::clipboardSelection);
    host.release(Code::mouseButtonOther, host.cell(3, 0));
    EXPECT_EQ(host.reads.size(), 1) << "only the press pastes";
    // The text reaches the program once the request is answered; without bracketed paste it
    // arrives bare.
    host.answerRead(host.reads.first().second, "ls -l");
    EXPECT_EQ(host.sent, "ls -l");

    // Bracketed when the program asked for it.
    host.sent.clear();
    // Mode 2004 is the program asking for bracketed paste: pasted text then comes between ESC[200~
    // and ESC[201~.
    host.feed("\x1b[?2004h");
    host.press(Code::mouseButtonOther, host.cell(3, 0));
    ASSERT_EQ(host.reads.size(), 2);
    // The first request was already answered above, so the newest state is the one to use.
    host.answerRead(host.reads.last().second, "make");
    EXPECT_EQ(host.sent, "\x1b[200~make\x1b[201~");
}

TEST(TerminalSelectionClipboard, AProgramThatTakesThePointerGetsTheMiddleButtonUnlessShiftIsHeld)
{
    ClipboardHost host(true);
    // Mode 1000 asks for button presses and releases to be reported to the program.
    host.feed("\x1b[?1000h");
    host.press(Code::mouseButtonOther, host.cell(3, 0));
    EXPECT_TRUE(host.reads.isEmpty());
    // The classic report is ESC [ M and three bytes, each raised by 32: button 1 for the middle
    // one, then column and row counted from 1. cell(3, 0) is thus column 4, row 1, and the bytes
    // are 33, 36 and 33.
    EXPECT_EQ(host.sent, QByteArray("\x1b[M") + char(32 + 1) + char(32 + 4) + char(32 + 1)) << "the middle button's press, reported";
    host.drag(host.cell(0, 0), host.cell(4, 0));
    EXPECT_TRUE(host.writes.isEmpty()) << "the drag went to the program";

    host.press(Code::mouseButtonOther, host.cell(3, 0), TerminalInputModifiers::shift);
    ASSERT_EQ(host.reads.size(), 1);
    EXPECT_EQ(host.reads.first().first, Code::clipboardSelection);
}

TEST(TerminalSelectionClipboard, AHostWithoutOneIsNeverAskedForIt)
{
    ClipboardHost host(false);
    host.feed("hello world");
    host.drag(host.cell(0, 0), host.cell(4, 0));
    host.press(Code::mouseButtonOther, host.cell(3, 0));
    EXPECT_TRUE(host.writes.isEmpty());
    EXPECT_TRUE(host.reads.isEmpty());
    // The drag did select "hello", though nothing was written for it; the explicit copy needs that
    // selection to have something to put on the standard clipboard.
    EXPECT_TRUE(host.binding("copy_to_clipboard"));
    // The outer parentheses keep the commas inside the list's type and braces from being read as
    // separate macro arguments.
    EXPECT_EQ(host.writes, (QList<std::pair<int, QByteArray>> { { Code::clipboardStandard, "hello" } }));
}

// The other screen shows other text on the same rows: what was selected there goes, the
// selection clipboard keeps it.
TEST(TerminalSelectionClipboard, ASelectionEndsWhenTheProgramSwitchesScreens)
{
    // Mode 1049 set goes to the alternate screen, reset comes back. The second case ends on the
    // screen where the text was selected, and the selection must still be gone.
    for (const QByteArray switchScreens : { QByteArray("\x1b[?1049h"), QByteArray("\x1b[?1049h\x1b[?1049l") }) {
        SCOPED_TRACE(switchScreens.toStdString());
        ClipboardHost host(true);
        host.feed("hello world");
        host.drag(host.cell(0, 0), host.cell(4, 0));
        ASSERT_TRUE(host.hasSelection());
        host.feed(switchScreens);
        EXPECT_FALSE(host.hasSelection());
        // Still the one write from the drag: losing the selection neither writes again nor empties
        // the clipboard.
        EXPECT_EQ(host.writes.size(), 1);
    }
}
