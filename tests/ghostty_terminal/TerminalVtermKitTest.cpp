/*
 * Runs the real terminal kit through a surface coordinator and an in-memory session, and checks
 * what the host hears, what the program receives and what the screen shows. Tests feed program
 * output into the session and then let Qt's event loop run, because feeding only queues the bytes.
 * Replies, titles and other reports come back through callbacks into RealTerminal and its KitHost.
 * Most waits and event passes below exist for that reason, and reading a result before them would
 * see the old state. The last test reads the configuration format without a surface.
 */
#include "GhosttyTerminal/TerminalController.h"
#include "GhosttyTerminal/TerminalDebugLog.h"
#include "Library/core/SharedInstance.h"
#include "GhosttyTerminal/TerminalDebugText.h"
#include "GhosttyTerminal/TerminalInputModifiers.h"
#include "GhosttyTerminal/TerminalKit.h"
#include "GhosttyTerminal/TerminalKitSettings.h"
#include "GhosttyTerminal/TerminalSurface.h"
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace kelvra;

namespace {

namespace Code = TerminalKitCode;
namespace Mods = TerminalInputModifiers;

// Everything a host of the real kit hears.
struct KitHost : TerminalSurfaceTitleDelegate,
              TerminalSurfaceDesktopNotificationDelegate,
              TerminalSurfaceProgressReportDelegate,
              TerminalSurfaceCommandFinishedDelegate,
              TerminalSurfaceBellDelegate,
              TerminalSurfacePwdDelegate,
              TerminalSurfaceOpenURLDelegate,
              TerminalSurfaceHoverLinkDelegate,
              TerminalSurfaceClipboardConfirmationDelegate {
    QStringList titles;
    QList<std::pair<QString, QString>> notifications;
    // Both parts are optional because a report may come without a percentage, as the indeterminate
    // state does.
    QList<std::pair<std::optional<TerminalProgressState>, std::optional<int>>> progress;
    QList<std::pair<std::optional<qint64>, quint64>> commands;
    int bells = 0;
    QStringList directories;
    QStringList opened;
    // An empty value records that the pointer left a link.
    QList<std::optional<QString>> hovered;
    QList<std::pair<TerminalClipboardConfirmation, QString>> questions;
    // The answer given to every clipboard question. It is sent from within the question's own
    // call, so a test has to set it before the paste or read that asks.
    bool allow = false;

    void terminalSurfaceDidChangeTitle(const QString& title) override { titles.append(title); }
    void terminalSurfaceDidRequestNotification(const QString& title, const QString& body) override { notifications.append({ title, body }); }
    void terminalSurfaceDidReportProgress(std::optional<TerminalProgressState> state, std::optional<int> percent) override
    {
        progress.append({ state, percent });
    }
    void terminalSurfaceCommandDidFinish(std::optional<qint64> exitCode, quint64 duration) override { commands.append({ exitCode, duration }); }
    void terminalSurfaceDidRingBell() override { ++bells; }
    void terminalSurfaceDidChangeWorkingDirectory(const QString& path) override { directories.append(path); }
    void terminalSurfaceOpenURL(const QString& url, TerminalOpenURLKind) override { opened.append(url); }
    void terminalSurfaceDidHoverLink(const std::optional<QString>& url) override { hovered.append(url); }
    void terminalSurfaceConfirmClipboard(TerminalClipboardConfirmation reason, const QString& text,
        std::function<void(bool)> reply) override
    {
        questions.append({ reason, text });
        reply(allow);
    }
};

// One surface of the real kit with an in-memory session, as a shown view would make it.
struct RealTerminal {
    KitHost host;
    // Guards `received`, since the session's callback is not assumed to run on the thread that
    // reads the bytes.
    std::mutex receivedLock;
    QByteArray received;
    // Set once bytes arrive on any thread but the application's, and not reset after that.
    std::atomic<bool> receivedOffMain { false };
    std::shared_ptr<InMemoryTerminalSession> session = std::make_shared<InMemoryTerminalSession>(
        [this](const QByteArray& bytes) {
            // The thread is checked at the moment of delivery, as it could not be told afterwards
            // from the bytes.
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
                receivedOffMain = true;
            }
            const std::lock_guard guard(receivedLock);
            received += bytes;
        },
        nullptr);
    std::shared_ptr<TerminalController> controller;
    std::shared_ptr<TerminalSurfaceCoordinator> coordinator = TerminalSurfaceCoordinator::create();

    explicit RealTerminal(TerminalConfiguration configuration = {})
        : controller(std::make_shared<TerminalController>(TerminalController::ConfigSource::none(), TerminalTheme::defaultTheme(),
              std::move(configuration)))
    {
        // These answers take the place of a shown view: attached, 800 by 480, at scale 1, so that
        // points and pixels have the same size. They and the delegate are in place before the
        // controller is set, the last thing the coordinator needs.
        coordinator->isAttached = [] { return true; };
        coordinator->viewSize = [] { return QSizeF(800, 480); };
        coordinator->scaleFactor = [] { return 1.0; };
        coordinator->setDelegate(&host);
        coordinator->setConfiguration({ TerminalSessionBackend::inMemory(session), std::nullopt, std::nullopt, TerminalSurfaceContext::window });
        coordinator->setController(controller);
    }

    // Needs an existing surface, as does handle(): the pointer is used without a check.
    TerminalKit& kit() const { return coordinator->surface()->kit(); }
    TerminalKitSurface handle() const { return coordinator->surface()->surface(); }

    QByteArray takeReceived()
    {
        const std::lock_guard guard(receivedLock);
        // Returns the bytes and empties the record in one step under the lock, so nothing that
        // arrives in between is lost.
        return std::exchange(received, {});
    }

    // Feeds and lets the ticks run.
    void show(const QByteArray& bytes)
    {
        session->feed(bytes);
        // The first pass handles the queued bytes; the second handles events that the first one
        // posted.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The placeholder keeps a session that gives no text apart from a screen that is merely empty.
    QString screen() { return session->screenText().value_or(QStringLiteral("<none>")); }

    // Returns whether the kit took the key. The events run after the result is stored, so a reply
    // or action caused by the key may already be recorded on return.
    bool key(quint32 keycode, quint32 mods, const char* text = nullptr)
    {
        TerminalKitKeyEvent event;
        event.keycode = keycode;
        event.mods = mods;
        event.text = text;
        const bool result = kit().surfaceKey(handle(), event);
        QCoreApplication::processEvents();
        return result;
    }

    void click(double x, double y, quint32 mods = 0)
    {
        // The button calls carry no position and act where the pointer was last put, so the move
        // has to come first.
        kit().surfaceMousePos(handle(), x, y, mods);
        kit().surfaceMouseButton(handle(), Code::mousePress, Code::mouseButtonLeft, mods);
        kit().surfaceMouseButton(handle(), Code::mouseRelease, Code::mouseButtonLeft, mods);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(TerminalVtermKit, ATitleSplitAcrossWritesArrivesWhole)
{
    RealTerminal terminal;
    // Only queued here, without a pass of the event loop; the rest of the title follows in the
    // next write. The second title below is cut inside its terminator, between ESC and the
    // backslash.
    terminal.session->feed("\x1b]2;hello ");
    terminal.show("world\x07");
    terminal.show("\x1b]0;second\x1b");
    terminal.show("\\after");
    EXPECT_EQ(terminal.host.titles, (QStringList { QStringLiteral("hello world"), QStringLiteral("second") }));
    EXPECT_TRUE(terminal.screen().startsWith(QLatin1String("after")));

    // A string past 1 MiB is dropped whole; what follows is shown.
    terminal.show("\x1b]2;" + QByteArray(1024 * 1024 + 10, 'x'));
    // The BEL ends the oversized string. Neither the BEL nor any of the x's may reach the screen,
    // so the new text follows straight after the old.
    terminal.show("\x07visible");
    EXPECT_EQ(terminal.host.titles.size(), 2);
    EXPECT_TRUE(terminal.screen().contains(QLatin1String("aftervisible")));
}

// libvterm loops forever on a repeat request that follows no character; the kit answers
// repeat requests itself, also when one is cut across writes.
TEST(TerminalVtermKit, ARepeatRequestRepeatsTheLastCharacterAndNeverHangs)
{
    RealTerminal terminal;
    // Three requests with no character before them: each must do nothing and return, leaving the
    // cursor where "start" then begins.
    terminal.show("\x1b[b\x1b[5b\x1b[0bstart");
    EXPECT_TRUE(terminal.screen().startsWith(QLatin1String("start"))) << terminal.screen().toStdString();
    // A count of 3 after x gives four in all. The accented letter is an e with a combining mark,
    // and must be repeated with its mark; its request is cut after the "[". The wide character
    // after it takes two cells and is repeated as one.
    terminal.show("\r\nx\x1b[3b|e\xcc\x81\x1b[");
    terminal.show("2b|\xe6\xbc\xa2\x1b[1b|");
    EXPECT_TRUE(terminal.screen().contains(QStringLiteral("xxxx|e\u0301e\u0301e\u0301|\u6f22\u6f22|"))) << terminal.screen().toStdString();
    // The huge count is cut off at the end of the row, so the loop that repeats stays short.
    terminal.show("\r\ny\x1b[99999999b");
    EXPECT_TRUE(terminal.screen().contains(QStringLiteral("yyyy"))) << "up to the end of the row";
}

// libvterm takes a repeat request in many more forms than "ESC [ n b": C0 controls run inside
// the sequence and between "ESC" and "[", NUL and DEL are skipped there, intermediates and
// bytes above ASCII keep an ESC pending, ":" parts parameters, and a sequence may be cut
// across writes anywhere or run longer than any buffer. Each form below hung libvterm when
// it followed no character; the kit answers each itself, with the count of the first
// parameter, and passes requests that are no repeats (a leader, an intermediate) on.
TEST(TerminalVtermKit, EveryFormOfARepeatRequestIsAnsweredByTheKit)
{
    struct Case {
        const char* name;
        QList<QByteArray> writes; // the request, as the program's writes cut it
        QString firstLine;        // after "x", the request and "|"
    };
    // Leading zeros do not change the number: eighty of them and a 2 still mean a count of 2.
    const QByteArray zeros(80, '0');
    // Most rows ask for two repeats of x and so expect "xxx|". CR and BS inside a request act at
    // once: they put the cursor back on the x, the two repeats cover columns 0 and 1, and "xx|" is
    // left. With "1:2" the count is the 1 before the colon. In the string rows the BEL ends the
    // string, and what follows it is printed as plain text.
    const Case cases[] = {
        { "plain", { "\x1b[b" }, QStringLiteral("xx|") },
        { "count", { "\x1b[2b" }, QStringLiteral("xxx|") },
        { "second parameter", { "\x1b[2;5b" }, QStringLiteral("xxx|") },
        { "colon parts", { "\x1b[1:2b" }, QStringLiteral("xx|") },
        { "NUL inside", { QByteArray("\x1b[\0" "2b", 5) }, QStringLiteral("xxx|") },
        { "DEL inside", { "\x1b[2\x7f" "b" }, QStringLiteral("xxx|") },
        { "BEL inside", { "\x1b[\a2b" }, QStringLiteral("xxx|") },
        { "CR inside", { "\x1b[2\rb" }, QStringLiteral("xx|") },
        { "NUL between ESC and [", { QByteArray("\x1b\0[2b", 5) }, QStringLiteral("xxx|") },
        { "BS between ESC and [", { "\x1b\b[2b" }, QStringLiteral("xx|") },
        { "DEL between ESC and [", { "\x1b\x7f[2b" }, QStringLiteral("xxx|") },
        { "intermediates between ESC and [", { "\x1b  [2b" }, QStringLiteral("xxx|") },
        { "ESC twice", { "\x1b\x1b[2b" }, QStringLiteral("xxx|") },
        { "a cancelled sequence first", { "\x1b[5\x1b[2b" }, QStringLiteral("xxx|") },
        { "longer than any buffer", { "\x1b[" + zeros + "2b" }, QStringLiteral("xxx|") },
        { "cut after ESC", { "\x1b", "[2b" }, QStringLiteral("xxx|") },
        { "cut inside", { "\x1b[", "2", "b" }, QStringLiteral("xxx|") },
        { "cut between ESC, C0 and [", { "\x1b", "\a", "[", "2b" }, QStringLiteral("xxx|") },
        { "leader: no repeat", { "\x1b[?2b" }, QStringLiteral("x|") },
        { "intermediate: no repeat", { "\x1b[2 b" }, QStringLiteral("x|") },
        { "a string cutting a sequence: no repeat", { "\x1b[2\x1b^\a" "b" }, QStringLiteral("xb|") },
        { "a string after ESC ESC: no repeat", { "\x1b\x1b^\a[b" }, QStringLiteral("x[b|") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealTerminal terminal;
        for (const QByteArray& write : c.writes) {
            // The first round shows that no form hangs when there is nothing to repeat. Its result
            // is not compared, because some rows print text of their own.
            terminal.show(write); // with no character before it
        }
        // Clears the screen and goes to the top left, so the second round has exactly one x before
        // the request and the first line can be compared from its start.
        terminal.show("\x1b[2J\x1b[Hx");
        for (const QByteArray& write : c.writes) {
            terminal.show(write);
        }
        terminal.show("|");
        EXPECT_TRUE(terminal.screen().startsWith(c.firstLine)) << terminal.screen().toStdString();
    }
}

// libvterm 0.1.4 has room for 16 parameters in a control sequence and writes a 17th past the
// end of its array, which corrupted its memory (a crash when the terminal closed). A sequence
// with more is cancelled and its rest dropped, however the writes cut it; 16 still work.
TEST(TerminalVtermKit, AControlSequenceWithMoreThanSixteenParametersIsDropped)
{
    // "1;2" already holds one separator, and fourteen more make fifteen, which part sixteen
    // parameters. The other string has 61 separators and so 62 parameters. Both would move the
    // cursor to row 1, column 2, where "c" would replace the second letter.
    const QByteArray sixteen = "\x1b[1;2" + QByteArray(14, ';') + "H";
    const QByteArray many = "\x1b[1;2" + QByteArray(60, ';') + "H";
    const struct {
        const char* name;
        QList<QByteArray> writes;
        QString firstLine;
    } cases[] = {
        { "sixteen parameters move the cursor", { "xyz", sixteen, "c" }, QStringLiteral("xcz") },
        { "more are dropped whole", { "ab", many, "c" }, QStringLiteral("abc") },
        { "colons count too", { "ab", "\x1b[" + QByteArray(20, ':') + "1H", "c" }, QStringLiteral("abc") },
        { "cut across writes", { "ab", many.left(10), many.mid(10, 20), many.mid(30), "c" }, QStringLiteral("abc") },
        { "an ESC ends the dropping", { "ab", many.chopped(1), "\x1b[Hc" }, QStringLiteral("cb") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RealTerminal terminal;
        for (const QByteArray& write : c.writes) {
            terminal.show(write);
        }
        EXPECT_TRUE(terminal.screen().startsWith(c.firstLine)) << terminal.screen().toStdString();
    }
}

TEST(TerminalVtermKit, ADeviceQueryIsAnsweredAfterFeedReturnsOnTheMainThread)
{
    RealTerminal terminal;
    terminal.session->feed("\x1b[c");
    // The event loop has not run yet, so the query is still waiting.
    EXPECT_TRUE(terminal.takeReceived().isEmpty()) << "feed only queues";
    // Waiting lets the loop run, and the answer comes on this thread, as the flag below confirms.
    ASSERT_TRUE(test::waitUntil([&] { return !terminal.received.isEmpty(); }));
    EXPECT_EQ(terminal.takeReceived(), QByteArray("\x1b[?1;2c"));
    EXPECT_FALSE(terminal.receivedOffMain);
}

TEST(TerminalVtermKit, FeedingFromAWorkerWhileTickingKeepsEveryLine)
{
    RealTerminal terminal;
    // Far more lines than the screen holds, so most of them scroll away while others are still
    // being written.
    constexpr int lines = 3000;
    std::atomic<bool> done { false };
    std::thread worker([&] {
        for (int i = 0; i < lines; ++i) {
            terminal.session->feed(QByteArray("\x1b[3") + QByteArray::number(i % 8) + "mline " + QByteArray::number(i) + "\x1b[0m\r\n");
        }
        // A cursor position query marks the end of the stream. It is answered with a report ending
        // in R, which shows that the terminal got as far as the last bytes.
        terminal.session->feed("\x1b[6n");
        // Set after the last feed, so the loop below goes on running events for as long as the
        // worker may be writing.
        done = true;
    });
    // Ticks run while the worker writes.
    while (!done) {
        QCoreApplication::processEvents();
    }
    worker.join();
    // Some of the output may still be queued once the worker has ended, so the last line, number
    // 2999, is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return terminal.screen().contains(QStringLiteral("line %1").arg(lines - 1)); }));
    ASSERT_TRUE(test::waitUntil([&] { return !terminal.received.isEmpty(); }));
    EXPECT_TRUE(terminal.takeReceived().endsWith("R"));
}

TEST(TerminalVtermKit, SelectAllReadsTheVisibleTextWithOffsets)
{
    RealTerminal terminal;
    // The number of rows and columns follows from the font, so the expected text and offsets are
    // computed from the grid instead of being written out.
    const TerminalGridMetrics grid = terminal.coordinator->lastMetrics()->surfaceSize;
    ASSERT_GT(grid.columns, 20);
    // The second row has spaces at both ends: the leading ones are kept in the text, the trailing
    // ones are not. The third row is empty and still counts as a line.
    terminal.show("first line\r\n  second \xe2\x9c\x93 line   \r\n\r\nfourth");
    EXPECT_FALSE(terminal.coordinator->surface()->readSelection());
    ASSERT_TRUE(terminal.coordinator->surface()->performBindingAction(QStringLiteral("select_all")));
    const auto selection = terminal.coordinator->surface()->readSelection();
    ASSERT_TRUE(selection);
    QString expected = QStringLiteral("first line\n  second \u2713 line\n\nfourth");
    // The fed text takes four rows, and each row below adds an empty line. On a grid of 24 rows
    // that is 20 more newlines, 23 in all.
    expected += QString(grid.rows - 4, QLatin1Char('\n'));
    EXPECT_EQ(selection->text, expected);
    EXPECT_EQ(selection->offsetStart, 0u);
    // The length counts cells, not characters: a grid of 80 by 24 would give 1920, however little
    // text it shows.
    EXPECT_EQ(selection->offsetLength, quint32(grid.columns) * grid.rows);
    EXPECT_EQ(*terminal.session->screenText(), expected);
}

TEST(TerminalVtermKit, DirectKeysFollowTheCursorKeyMode)
{
    RealTerminal terminal;
    TerminalKit& kit = terminal.kit();
    // One table serves both passes. The application mode changes "[" to "O" for the arrows, Home
    // and End, while the other keys keep the same bytes.
    const struct {
        quint32 key;
        QByteArray normal;
        QByteArray application;
    } cases[] = {
        { Qt::Key_Left, "\x1b[D", "\x1bOD" },
        { Qt::Key_Up, "\x1b[A", "\x1bOA" },
        { Qt::Key_Home, "\x1b[H", "\x1bOH" },
        { Qt::Key_End, "\x1b[F", "\x1bOF" },
        { Qt::Key_PageUp, "\x1b[5~", "\x1b[5~" },
        { Qt::Key_Delete, "\x1b[3~", "\x1b[3~" },
        { Qt::Key_Tab, "\t", "\t" },
        { Qt::Key_Backspace, "\x7f", "\x7f" },
    };
    for (const auto& row : cases) {
        EXPECT_EQ(kit.surfaceEncodeDirectKey(terminal.handle(), row.key), row.normal) << row.key;
    }
    // Switches the cursor keys to their application mode; the same calls must now give the other
    // column.
    terminal.show("\x1b[?1h");
    for (const auto& row : cases) {
        EXPECT_EQ(kit.surfaceEncodeDirectKey(terminal.handle(), row.key), row.application) << row.key;
    }
    // A letter has no direct encoding and yields an empty result, which callers must be ready for.
    EXPECT_TRUE(kit.surfaceEncodeDirectKey(terminal.handle(), Qt::Key_A).isEmpty());
    EXPECT_TRUE(terminal.takeReceived().isEmpty()) << "encoding sends nothing";
}

TEST(TerminalVtermKit, KeysBecomeTheBytesTerminalsSend)
{
    RealTerminal terminal;
    // Control works on the typed text, not on the key: the underscore comes from the slash key,
    // and 0x5f with its low five bits kept is 0x1f. In "1;2D" the 2 stands for Shift, one more
    // than the modifier's bit. The non-ASCII row has an unknown key, so its bytes can come only
    // from the text.
    const struct {
        const char* name;
        quint32 key;
        quint32 mods;
        const char* text;
        QByteArray bytes;
    } cases[] = {
        { "letter", Qt::Key_A, 0, "a", "a" },
        { "Ctrl+C", Qt::Key_C, Mods::control, "c", "\x03" },
        { "Alt+x", Qt::Key_X, Mods::option, "x", "\x1bx" },
        { "Ctrl+Return", Qt::Key_Return, Mods::control, "\r", "\r" },
        { "Ctrl+underscore", Qt::Key_Slash, Mods::control, "_", "\x1f" },
        { "Shift+Left", Qt::Key_Left, Mods::shift, nullptr, "\x1b[1;2D" },
        { "F5", Qt::Key_F5, 0, nullptr, "\x1b[15~" },
        { "Escape", Qt::Key_Escape, 0, "\x1b", "\x1b" },
        { "non-ASCII", Qt::Key_unknown, 0, "\xc3\xa9", "\xc3\xa9" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(terminal.key(row.key, row.mods, row.text));
        // The bytes are delivered through the event loop, so each row waits for its own before
        // taking them; otherwise they could be counted to the next row.
        ASSERT_TRUE(test::waitUntil([&] { return !terminal.received.isEmpty(); }));
        EXPECT_EQ(terminal.takeReceived(), row.bytes);
    }
    EXPECT_FALSE(terminal.key(Qt::Key_Shift, Mods::shift));
}

TEST(TerminalVtermKit, UnsafePastesAndProgramReadsAskFirst)
{
    RealTerminal terminal;
    // This is the application's real clipboard, shared by the whole process, and each step below
    // depends on what the one before left in it.
    QClipboard* clipboard = QGuiApplication::clipboard();

    clipboard->setText(QStringLiteral("echo safe"));
    terminal.coordinator->surface()->performBindingAction(QStringLiteral("paste_from_clipboard"));
    ASSERT_TRUE(test::waitUntil([&] { return !terminal.received.isEmpty(); }));
    EXPECT_EQ(terminal.takeReceived(), QByteArray("echo safe"));
    EXPECT_TRUE(terminal.host.questions.isEmpty());

    // The newline at the end is what makes this paste ask, while the single line above went
    // through at once. The host's answer is still no, so nothing may be sent.
    clipboard->setText(QStringLiteral("rm -rf ~\n"));
    terminal.coordinator->surface()->performBindingAction(QStringLiteral("paste_from_clipboard"));
    QCoreApplication::processEvents();
    ASSERT_EQ(terminal.host.questions.size(), 1);
    EXPECT_EQ(terminal.host.questions.first().first, TerminalClipboardConfirmation::unsafePaste);
    EXPECT_TRUE(terminal.takeReceived().isEmpty()) << "refused";

    // Allowed, inside a bracketed paste, without the end markers the text carried.
    terminal.host.allow = true;
    terminal.show("\x1b[?2004h");
    // The text holds an end marker that would close the bracketed paste early. It is taken out,
    // the newline becomes a carriage return, and the kit's own markers enclose the result.
    clipboard->setText(QStringLiteral("a\x1b[201~b\nc"));
    terminal.coordinator->surface()->performBindingAction(QStringLiteral("paste_from_clipboard"));
    ASSERT_TRUE(test::waitUntil([&] { return !terminal.received.isEmpty(); }));
    EXPECT_EQ(terminal.takeReceived(), QByteArray("\x1b[200~ab\rc\x1b[201~"));

    // A program's read always asks; its write is taken.
    terminal.host.questions.clear();
    terminal.host.allow = false;
    // OSC 52 with "?" asks for the clipboard's content. With the answer no, the program gets no
    // reply at all, not an empty one.
    terminal.show("\x1b]52;c;?\x07");
    ASSERT_EQ(terminal.host.questions.size(), 1);
    EXPECT_EQ(terminal.host.questions.first().first, TerminalClipboardConfirmation::programRead);
    EXPECT_TRUE(terminal.takeReceived().isEmpty());
    terminal.host.allow = true;
    terminal.show("\x1b]52;c;?\x07");
    ASSERT_TRUE(test::waitUntil([&] { return !terminal.received.isEmpty(); }));
    // The reply is the clipboard's text as it stands, in Base64: the marker and newline that the
    // paste changed are still there.
    EXPECT_EQ(terminal.takeReceived(), "\x1b]52;c;" + QByteArray("a\x1b[201~b\nc").toBase64() + "\x1b\\");
    // With Base64 data in place of the "?", the same sequence sets the clipboard.
    terminal.show("\x1b]52;c;" + QByteArray("from the program").toBase64() + "\x07");
    ASSERT_TRUE(test::waitUntil([&] { return clipboard->text() == QLatin1String("from the program"); }));
}

TEST(TerminalVtermKit, ProgramReportsBecomeActions)
{
    RealTerminal terminal;
    // The first BEL ends the directory report and the second is a bell of its own, so the four
    // BELs here ring once. The directory loses its scheme and host name, and %20 is decoded to a
    // space. Progress state 1 brings its 40 percent, state 3 brings none.
    terminal.show("\x1b]7;file://host/tmp/a%20b\x07\x07\x1b]9;4;1;40\x07\x1b]9;4;3\x07");
    EXPECT_EQ(terminal.host.directories, QStringList { QStringLiteral("/tmp/a b") });
    EXPECT_EQ(terminal.host.bells, 1);
    EXPECT_EQ(terminal.host.progress, (QList<std::pair<std::optional<TerminalProgressState>, std::optional<int>>> {
                                          { TerminalProgressState::set, 40 }, { TerminalProgressState::indeterminate, std::nullopt } }));

    terminal.show("\x1b]133;C\x07");
    // Gives the command a length that can be checked from below: durations are in nanoseconds, so
    // 20 ms is 20,000,000.
    QThread::msleep(20);
    terminal.show("\x1b]133;D;2\x07\x1b]133;D\x07");
    ASSERT_EQ(terminal.host.commands.size(), 2);
    EXPECT_EQ(terminal.host.commands[0].first, 2);
    EXPECT_GE(terminal.host.commands[0].second, 20'000'000u);
    // The second end mark has no exit code, which must be reported as absent, not as 0 or as the 2
    // before it.
    EXPECT_FALSE(terminal.host.commands[1].first);

    // One notification per two seconds, title and body capped.
    terminal.show("\x1b]777;notify;" + QByteArray(300, 't') + ";" + QByteArray(2000, 'b') + "\x07\x1b]9;again\x07");
    // The second notification follows at once in the same write and is held back by the limit. The
    // first is cut from 300 to 256 characters in the title and from 2000 to 1024 in the body.
    ASSERT_EQ(terminal.host.notifications.size(), 1);
    EXPECT_EQ(terminal.host.notifications.first().first.size(), 256);
    EXPECT_EQ(terminal.host.notifications.first().second.size(), 1024);
}

TEST(TerminalVtermKit, LinksOpenOnlyOnControlClickAndOnlyForWebAndMail)
{
    RealTerminal terminal;
    const TerminalGridMetrics grid = terminal.coordinator->lastMetrics()->surfaceSize;
    const double cellX = grid.cellWidthPixels;
    const double cellY = grid.cellHeightPixels;
    // Column 6 is in the https link, 32 in the file link, 46 in the script and 70 in the mail
    // address. The clicks below count on these positions, so changing the text means counting
    // again.
    terminal.show("see https://example.org/a(b). file:///etc/x javascript:alert(1) mailto:me@example.org");
    const auto at = [&](int column) { return (column + 0.5) * cellX + 2; };

    terminal.click(at(6), cellY / 2 + 2);
    EXPECT_TRUE(terminal.host.opened.isEmpty()) << "a plain click selects";
    terminal.click(at(6), cellY / 2 + 2, Mods::control);
    terminal.click(at(32), cellY / 2 + 2, Mods::control);
    terminal.click(at(46), cellY / 2 + 2, Mods::control);
    terminal.click(at(70), cellY / 2 + 2, Mods::control);
    // The file and script clicks open nothing. The closing parenthesis belongs to the link because
    // it has a partner inside it; the full stop after it does not.
    EXPECT_EQ(terminal.host.opened, (QStringList { QStringLiteral("https://example.org/a(b)"), QStringLiteral("mailto:me@example.org") }));

    // Moves to an empty row and forgets what has been heard, so the list below starts with the
    // pointer off any link.
    terminal.kit().surfaceMousePos(terminal.handle(), at(8), cellY * 3, Mods::control);
    QCoreApplication::processEvents();
    terminal.host.hovered.clear();
    // Over the link without Control nothing is reported. The next move, at the same place with
    // Control held, reports the link, and leaving it reports an empty value: two entries from
    // three moves.
    terminal.kit().surfaceMousePos(terminal.handle(), at(8), cellY / 2 + 2, 0);
    terminal.kit().surfaceMousePos(terminal.handle(), at(8), cellY / 2 + 2, Mods::control);
    terminal.kit().surfaceMousePos(terminal.handle(), at(8), cellY * 3, Mods::control);
    QCoreApplication::processEvents();
    EXPECT_EQ(terminal.host.hovered, (QList<std::optional<QString>> { QStringLiteral("https://example.org/a(b)"), std::nullopt }));
}

TEST(TerminalVtermKit, AnExitReportStopsInputAndKeepsTheScreen)
{
    RealTerminal terminal;
    terminal.show("goodbye");
    // Tells the session that its program has ended with exit code 0. Keys are refused from then on
    // and sent text is dropped, yet the screen can still be read.
    terminal.session->processExited(0, 1200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(terminal.key(Qt::Key_A, 0, "a"));
    terminal.coordinator->surface()->sendText(QStringLiteral("typed"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(terminal.takeReceived().isEmpty());
    EXPECT_TRUE(terminal.screen().startsWith(QLatin1String("goodbye")));
}

TEST(TerminalVtermKit, TypedAndReceivedBytesAreLoggedAsCountsOnly)
{
    QStringList lines;
    // Lines may be logged from more than one thread, so the list is filled under a lock.
    std::mutex lock;
    SharedInstance<TerminalDebugLog>::Installed<> debugLog { [&](const QString& line) {
        const std::lock_guard guard(lock);
        lines.append(line);
    } };
    debugLog.value.enable(TerminalDebugCategory::all);
    {
        // The terminal lives in a block of its own and is destroyed while logging is still on, so
        // the lines written as it closes are checked too.
        RealTerminal terminal;
        terminal.show("password123");
        terminal.coordinator->surface()->sendText(QStringLiteral("hunter2"));
        QCoreApplication::processEvents();
    }
    debugLog.value.disable();
    const QString all = lines.join(QLatin1Char('\n'));
    // The counts match the two strings, 11 bytes for the first and 7 for the second. Finding them
    // shows that logging was on, without which the absence of the texts below would prove nothing.
    EXPECT_TRUE(all.contains(QLatin1String("terminal <- host bytes=11")));
    EXPECT_TRUE(all.contains(QLatin1String("surface text=[7 bytes]")));
    EXPECT_FALSE(all.contains(QLatin1String("password123")));
    EXPECT_FALSE(all.contains(QLatin1String("hunter2")));
}

TEST(TerminalKitSettings, ReadsTheConfigurationFormat)
{
    // The lines cover both line endings, colours with and without #, and a comment. The unknown
    // key is passed over without a diagnostic so that newer configurations still load; a known key
    // with a bad value and a line with no equals sign are reported.
    const auto result = TerminalKitSettings::read(QStringLiteral(
        "# comment\r\n"
        "background = 101010\r\n"
        "foreground = #EEEEEE\n"
        "palette = 3=#CB8800\n"
        "font-thicken = true\n"
        "font-thicken-strength = 2\n"
        "background-blur = 20\n"
        "some-future-key = whatever\n"
        "cursor-style = Block\n"
        "this line has no equals sign\n"
        "minimum-contrast = 4.5\n"
        "background-opacity = 2\n"));
    EXPECT_EQ(result.settings.background, QColor(0x10, 0x10, 0x10));
    EXPECT_EQ(result.settings.foreground, QColor(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(result.settings.palette[3], QColor(0xCB, 0x88, 0x00));
    EXPECT_EQ(result.settings.minimumContrast, 4.5);
    // Lines are counted from 1 with the comment included. "Block" fails for its capital letter,
    // and an opacity of 2 for being out of range. The valid lines around them still take effect,
    // as the values above show.
    EXPECT_EQ(result.diagnostics,
        (QStringList { QStringLiteral("line 9: invalid value for cursor-style: Block"), QStringLiteral("line 10: expected \"key = value\""),
            QStringLiteral("line 12: invalid value for background-opacity: 2") }));

    // The controller turns them into its issue, and keeps going on the default.
    QFile file(test::home() + QStringLiteral("/bad.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Palette entries run from 0 to 255, so 256 is the first index past the end.
    file.write("palette = 256=#000000\n");
    file.close();
    TerminalController controller(TerminalController::ConfigSource::file(file.fileName()), {}, {});
    // A file with a bad entry is given up as a source as a whole, but the controller still creates
    // its app.
    EXPECT_EQ(controller.configSource(), TerminalController::ConfigSource::none());
    EXPECT_NE(controller.app(), nullptr);
    // An unknown key does not stop an update, while a bad value for a known one does.
    EXPECT_TRUE(controller.updateConfiguration(TerminalConfiguration::build([](auto& b) { b.custom(QStringLiteral("unknown-key"), QStringLiteral("1")); })));
    EXPECT_FALSE(controller.updateConfiguration(TerminalConfiguration::build([](auto& b) { b.palette(1, QStringLiteral("not a colour")); })));
    // The line number refers to the whole rendered configuration, not to the single entry added
    // here, which is why it is 5.
    EXPECT_EQ(controller.lastConfigurationIssue(), QStringLiteral("ghostty config diagnostics: line 5: invalid value for palette: 1=not a colour"));
}
