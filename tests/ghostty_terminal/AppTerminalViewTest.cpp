/*
 * Drives a terminal view with synthetic keyboard, mouse, wheel and input method events and checks
 * what comes out at the other end. Tests on the standard kit read the bytes that reach the
 * session's callback; tests on the recording kit read the calls made to its surface, and one
 * window helper serves both. The window must be active before input is sent, since focus and
 * shortcuts depend on it. Recorded calls add up over a window's life, so a test clears them or
 * compares the whole list.
 */
#include "GhosttyTerminal/AppTerminalView.h"
#include "GhosttyTerminal/TerminalSurface.h"
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"
#include "GhosttyTerminal/TerminalSurfaceView.h"
#include "GhosttyTerminal/TerminalViewState.h"
#include "tests/ghostty_terminal/RecordingTerminalKit.h"
#include "tests/ghostty_terminal/TerminalViewWindow.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLayout>
#include <QMenu>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;
using kelvra::test::RecordingTerminalKit;

namespace {

// A window showing one terminal the way a host does: view state, surface view, session.
struct Window {
    // Filled by the session's callback, which captures this, so the struct must stay where it was
    // built. The members stand in the order they are needed: shown is built from the state and the
    // session.
    QList<QByteArray> sent;
    std::shared_ptr<InMemoryTerminalSession> session
        = std::make_shared<InMemoryTerminalSession>([this](const QByteArray& bytes) { sent.append(bytes); }, nullptr);
    std::unique_ptr<TerminalViewState> state;
    test::TerminalViewWindow shown;
    QWidget& window = shown.window;
    AppTerminalView* view = shown.view;

    explicit Window(TerminalKit& kit)
        : state(std::make_unique<TerminalViewState>(TerminalController::ConfigSource::none(), TerminalTheme::defaultTheme(),
              TerminalConfiguration {}, kit))
        , shown(*state, QSize(640, 400), session)
    {
        window.activateWindow();
        EXPECT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
        QCoreApplication::processEvents();
    }

    RecordingTerminalKit::Surface* fake() const
    {
        return RecordingTerminalKit::surfaceOf(view->coordinator()->surface()->surface());
    }

    // Waits up to two seconds for the first bytes, then joins the chunks that have arrived.
    // std::exchange empties sent, so the next call sees new bytes alone; on a timeout the result
    // is empty and the caller's comparison fails.
    QByteArray waitForBytes()
    {
        test::waitUntil([&] { return !sent.isEmpty(); }, std::chrono::seconds(2));
        QByteArray all;
        for (const QByteArray& bytes : std::exchange(sent, {})) {
            all += bytes;
        }
        return all;
    }
};

// held is the set of buttons down after the event, as Qt defines it: a press includes its own
// button, a release leaves it out, and a move passes NoButton with the held one.
void mouse(QWidget* view, QEvent::Type type, Qt::MouseButton button, QPointF point, Qt::MouseButtons held = {})
{
    QMouseEvent event(type, point, view->mapToGlobal(point), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

void click(QWidget* view, Qt::MouseButton button, QPointF point)
{
    mouse(view, QEvent::MouseButtonPress, button, point, button);
    mouse(view, QEvent::MouseButtonRelease, button, point);
}

void drag(QWidget* view, QPointF from, QPointF to)
{
    mouse(view, QEvent::MouseButtonPress, Qt::LeftButton, from, Qt::LeftButton);
    mouse(view, QEvent::MouseMove, Qt::NoButton, to, Qt::LeftButton);
    mouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, to);
}

// Drops the modifiers and keeps pairs of state and button, where state is 1 for a press and 0 for
// a release.
QList<std::pair<int, int>> buttonsOf(const RecordingTerminalKit::Surface* surface)
{
    QList<std::pair<int, int>> buttons;
    for (const auto& [state, button, mods] : surface->buttons) {
        buttons.append({ state, button });
    }
    return buttons;
}

} // namespace

TEST(AppTerminalView, ArrowKeysGoToTheHostInTheProgramsCursorMode)
{
    Window window(TerminalKit::standard());
    QTest::keyClick(window.view, Qt::Key_Left);
    EXPECT_EQ(window.waitForBytes(), QByteArray("\x1b[D"));

    // Turns on application cursor keys, as a full-screen program does. The same Left key then
    // sends ESC O D where it sent ESC [ D before, so the sequence has to be taken in before the
    // next key.
    window.session->feed("\x1b[?1h");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QTest::keyClick(window.view, Qt::Key_Left);
    EXPECT_EQ(window.waitForBytes(), QByteArray("\x1bOD"));
    QTest::keyClick(window.view, Qt::Key_Tab);
    EXPECT_EQ(window.waitForBytes(), QByteArray("\t"));
    EXPECT_TRUE(window.view->hasFocus()) << "Tab stays in the terminal";
}

TEST(AppTerminalView, ModifiedArrowsGoToTheKitAndControlNeverFiresAShortcut)
{
    RecordingTerminalKit kit;
    Window fake(kit);
    QTest::keyPress(fake.view, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyRelease(fake.view, Qt::Key_Left, Qt::ShiftModifier);
    QList<TerminalKitKeyEvent> arrows;
    // QTest also presses and releases Shift around the arrow, so the recorded keys are filtered
    // down to the Left key.
    for (const TerminalKitKeyEvent& key : fake.fake()->keys) {
        if (key.keycode == quint32(Qt::Key_Left)) {
            arrows.append(key);
        }
    }
    ASSERT_EQ(arrows.size(), 2);
    EXPECT_EQ(arrows[0].mods, 1u);
    EXPECT_EQ(arrows[0].action, TerminalKitCode::keyPress);
    EXPECT_EQ(arrows[1].action, TerminalKitCode::keyRelease);
    EXPECT_EQ(fake.fake()->keys.first().keycode, quint32(Qt::Key_Shift)) << "the modifier key itself is reported too";
    EXPECT_TRUE(fake.sent.isEmpty());

    Window real(TerminalKit::standard());
    int fired = 0;
    // A competing shortcut on the same window: Qt would give it Ctrl+C unless the view claims the
    // key first. The control character for C is 0x03.
    QShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+C")), &real.window);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++fired; });
    QTest::keyClick(real.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(real.waitForBytes(), QByteArray("\x03"));
    EXPECT_EQ(fired, 0);
}

TEST(AppTerminalView, PreeditThenCommitSendsTheTextOnce)
{
    RecordingTerminalKit kit;
    Window window(kit);
    QInputMethodEvent composing(QStringLiteral("にほ"), { { QInputMethodEvent::Cursor, 2, 1 } });
    QCoreApplication::sendEvent(window.view, &composing);
    QInputMethodEvent committing;
    committing.setCommitString(QStringLiteral("日本"));
    QCoreApplication::sendEvent(window.view, &committing);

    EXPECT_EQ(window.fake()->texts, QStringList { QStringLiteral("日本") });
    // The empty entry is the commit clearing the composition; the committed text goes out once,
    // through texts.
    EXPECT_EQ(window.fake()->preedits, (QStringList { QStringLiteral("にほ"), QString() }));
    const QRect caret = static_cast<QWidget*>(window.view)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(caret, QRect(10, 20, 8, 16));

    // A key while composing is marked so.
    QInputMethodEvent again(QStringLiteral("か"), {});
    QCoreApplication::sendEvent(window.view, &again);
    QTest::keyClick(window.view, Qt::Key_K);
    ASSERT_FALSE(window.fake()->keys.isEmpty());
    EXPECT_TRUE(window.fake()->keys.first().composing);
}

TEST(AppTerminalView, DragRectanglesAndRightClicks)
{
    // The rectangle is the drag's bounds grown by 2 on each side: (10, 10) to (60, 30) gives (8,
    // 8) to (62, 32). A drag has to span 2 points to leave one, so 1.9 gives none.
    const struct {
        const char* name;
        QPointF from;
        QPointF to;
        std::optional<QRectF> rectangle;
    } drags[] = {
        { "a click", { 10, 10 }, { 10, 10 }, std::nullopt },
        { "1.9 points apart", { 10, 10 }, { 11.9, 10 }, std::nullopt },
        { "2 points apart", { 10, 10 }, { 12, 10 }, QRectF(QPointF(8, 8), QPointF(14, 12)) },
        { "a drag", { 10, 10 }, { 60, 30 }, QRectF(QPointF(8, 8), QPointF(62, 32)) },
    };
    RecordingTerminalKit kit;
    Window window(kit);
    for (const auto& row : drags) {
        SCOPED_TRACE(row.name);
        drag(window.view, row.from, row.to);
        EXPECT_EQ(window.view->lastPointerSelectionRect(), row.rectangle);
    }

    using Buttons = QList<std::pair<int, int>>;
    const Buttons rightSent { { 1, 2 }, { 0, 2 } };
    // For right clicks the drag area reaches 4 points beyond its rectangle, from x 62 to 66, and
    // the edge itself is outside: 65 opens the menu, 66 doesn't.
    const struct {
        const char* name;
        bool dragFirst;
        bool selection;
        bool wordInside;
        QPointF point;
        bool menu;
    } clicks[] = {
        { "inside the grown drag area", true, true, false, { 65, 20 }, true },
        { "on its far edge", true, true, false, { 66, 20 }, false },
        { "without a selection", true, false, false, { 65, 20 }, false },
        { "after a double click on the selected word", false, true, true, { 40, 40 }, true },
        { "after a double click, the word outside", false, true, false, { 40, 40 }, false },
    };
    for (const auto& row : clicks) {
        SCOPED_TRACE(row.name);
        Window each(kit);
        if (row.dragFirst) {
            drag(each.view, { 10, 10 }, { 60, 30 });
        } else {
            // A plain click leaves no drag rectangle, so the menu depends on the word under the
            // pointer.
            click(each.view, Qt::LeftButton, { 40, 40 });
        }
        kit.hasSelection = row.selection;
        // Text, start and length: the selection runs from 10 to 24. The word at 19 with length 5
        // ends at 24 and lies inside; the one at 40 lies outside.
        kit.selection = std::tuple(QStringLiteral("selected words"), 10u, 14u);
        kit.word = row.wordInside ? std::tuple(QStringLiteral("words"), 19u, 5u) : std::tuple(QStringLiteral("other"), 40u, 5u);
        each.fake()->buttons.clear();
        each.fake()->positions.clear();
        click(each.view, Qt::RightButton, row.point);
        QMenu* menu = each.view->findChild<QMenu*>(QStringLiteral("kelvra.terminal.selectionMenu"));
        EXPECT_EQ(menu != nullptr, row.menu);
        // A right click that opens the menu is kept from the program; otherwise both press and
        // release are passed on.
        EXPECT_EQ(buttonsOf(each.fake()), row.menu ? Buttons {} : rightSent);
        EXPECT_EQ(each.fake()->positions.size(), 2) << "the pointer position is always sent";
        if (menu) {
            menu->close();
        }
    }

    Window middle(kit);
    middle.fake()->buttons.clear();
    click(middle.view, Qt::MiddleButton, { 5, 5 });
    click(middle.view, Qt::ExtraButton2, { 5, 5 });
    EXPECT_EQ(buttonsOf(middle.fake()), (Buttons { { 1, 3 }, { 0, 3 }, { 1, 3 }, { 0, 3 } }));
}

TEST(AppTerminalView, WheelEventsCarryPrecisionAndMomentum)
{
    RecordingTerminalKit kit;
    Window window(kit);
    const QPointF at(20, 20);
    // A wheel notch has an angle of 120 and no pixel delta, and scrolls by 1. Where there is a
    // pixel delta it is used in place of the angle, 7 and not 56. The third number separates the
    // cases: 0 for the notch, 1 for the trackpad, 7 for momentum.
    QWheelEvent notch(at, window.view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.view, &notch);
    QWheelEvent trackpad(at, window.view->mapToGlobal(at), QPoint(0, 7), QPoint(0, 56), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(window.view, &trackpad);
    QWheelEvent momentum(at, window.view->mapToGlobal(at), QPoint(0, 3), QPoint(0, 24), Qt::NoButton, Qt::NoModifier, Qt::ScrollMomentum, false);
    QCoreApplication::sendEvent(window.view, &momentum);
    EXPECT_EQ(window.fake()->scrolls,
        (QList<std::tuple<double, double, qint32>> { { 0, 1, 0 }, { 0, 7, 1 }, { 0, 3, 7 } }));
}

TEST(AppTerminalView, CopyWithASelectionFillsTheClipboardWithoutTheBinding)
{
    RecordingTerminalKit kit;
    Window window(kit);
    // Emptied first, so text left by an earlier test can't satisfy the check.
    QGuiApplication::clipboard()->clear();
    kit.selection = std::tuple(QStringLiteral("ls -la\ntotal 0"), 0u, 20u);
    window.view->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ls -la\ntotal 0"));
    EXPECT_TRUE(window.fake()->bindings.isEmpty());

    kit.selection.reset();
    window.view->copy();
    EXPECT_EQ(window.fake()->bindings, QStringList { QStringLiteral("copy_to_clipboard") });
    window.view->paste();
    window.view->selectAll();
    EXPECT_EQ(window.fake()->bindings,
        (QStringList { QStringLiteral("copy_to_clipboard"), QStringLiteral("paste_from_clipboard"), QStringLiteral("select_all") }));
}

TEST(TerminalSurfaceView, FocusFollowsTheBindingBothWays)
{
    RecordingTerminalKit kit;
    Window window(kit);
    auto* surfaceView = window.window.findChild<TerminalSurfaceView*>(QStringLiteral("kelvra.terminal.surface"));
    ASSERT_TRUE(surfaceView);
    // Somewhere else for focus to go, so that the last step can take it from the terminal.
    auto* other = new QWidget(&window.window);
    other->setFocusPolicy(Qt::StrongFocus);
    window.window.layout()->addWidget(other);
    other->show();

    bool wanted = false;
    // The binding is a getter and a setter over wanted. The test hands it over again after
    // changing wanted, so that the view acts on the new value.
    surfaceView->focused({ [&] { return wanted; }, [&](bool focused) { wanted = focused; } });
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.view->hasFocus());

    wanted = true;
    surfaceView->focused({ [&] { return wanted; }, [&](bool focused) { wanted = focused; } });
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.view->hasFocus());
    EXPECT_TRUE(window.state->isFocused());

    // The other direction: focus moves by itself, and the setter must write false back into
    // wanted.
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(wanted);
    EXPECT_FALSE(window.state->isFocused());
}
