// X's primary selection in a real X11 window: text selected with the mouse in the terminal
// view becomes the primary selection, and a middle click pastes the primary selection into
// the session, bracketed when the program asked for it, as a person on a Linux desktop does.

#include "GhosttyTerminal/AppTerminalView.h"
#include "GhosttyTerminal/InMemoryTerminalSession.h"
#include "GhosttyTerminal/TerminalViewState.h"
#include "tests/ghostty_terminal/TerminalViewWindow.h"
#include "tests/ghostty_terminal/X11Child.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using namespace kelvra;

// Runs only as the child, inside the X11 session the parent started.
TEST(TerminalSelectionWindow, Child)
{
    if (!test::isX11Child()) {
        GTEST_SKIP() << "runs inside TerminalSelectionWindow.SelectingSetsThePrimarySelectionAndTheMiddleButtonPastesIt";
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());

    std::mutex sentLock;
    QByteArray sent;
    const auto sentNow = [&] {
        const std::lock_guard guard(sentLock);
        return sent;
    };
    const auto session = std::make_shared<InMemoryTerminalSession>(
        [&](const QByteArray& bytes) {
            const std::lock_guard guard(sentLock);
            sent += bytes;
        },
        nullptr);
    TerminalViewState state;
    test::TerminalViewWindow shown(state, QSize(640, 360), session);
    QWidget& window = shown.window;
    AppTerminalView* view = shown.view;
    ASSERT_TRUE(test::waitUntilExposed(window));
    ASSERT_TRUE(test::waitUntil([&] { return state.surfaceSize().has_value(); }));

    // A shell that asked for bracketed pastes, with a line to select.
    session->feed("$ echo hello world\r\nhello world\r\n$ \x1b[?2004h");
    ASSERT_TRUE(test::waitUntil([&] { return session->screenText().value_or(QString()).contains(QLatin1String("$ echo")); }));
    const TerminalGridMetrics grid = *state.surfaceSize();
    const auto cell = [&](int column, int row) {
        return QPoint(2 + column * int(grid.cellWidthPixels) + int(grid.cellWidthPixels) / 2,
            2 + row * int(grid.cellHeightPixels) + int(grid.cellHeightPixels) / 2);
    };

    QTest::mousePress(view, Qt::LeftButton, {}, cell(0, 1));
    QTest::mouseMove(view, cell(4, 1));
    QTest::mouseRelease(view, Qt::LeftButton, {}, cell(4, 1));
    EXPECT_TRUE(test::waitUntil([&] { return clipboard->text(QClipboard::Selection) == QLatin1String("hello"); }))
        << clipboard->text(QClipboard::Selection).toStdString();
    // The selection is shown: the corner of its first cell is no longer the background.
    QImage picture;
    EXPECT_TRUE(test::waitUntil([&] {
        picture = window.grab().toImage();
        return picture.pixel(3, 3 + int(grid.cellHeightPixels)) != picture.pixel(cell(40, 10));
    }));
    test::keepPicture(picture, QStringLiteral("terminal"), QStringLiteral("primary-selection"));

    QTest::mouseClick(view, Qt::MiddleButton, {}, cell(2, 2));
    EXPECT_TRUE(test::waitUntil([&] { return sentNow() == "\x1b[200~hello\x1b[201~"; })) << sentNow().toStdString();

    // A selection another program made is pasted the same way.
    clipboard->setText(QStringLiteral("from elsewhere"), QClipboard::Selection);
    QTest::mouseClick(view, Qt::MiddleButton, {}, cell(2, 2));
    EXPECT_TRUE(test::waitUntil([&] { return sentNow().endsWith("\x1b[200~from elsewhere\x1b[201~"); })) << sentNow().toStdString();
    EXPECT_NE(clipboard->text(QClipboard::Clipboard), QLatin1String("hello")) << "the standard clipboard is the user's to copy to";
}

TEST(TerminalSelectionWindow, SelectingSetsThePrimarySelectionAndTheMiddleButtonPastesIt)
{
    if (test::isX11Child()) {
        GTEST_SKIP();
    }
    if (!test::VirtualDisplay::available()) {
        GTEST_SKIP() << "no Xvfb";
    }
    const test::X11ChildResult child = test::runInX11(QStringLiteral("TerminalSelectionWindow.Child"));
    ASSERT_TRUE(child.ran) << child.output.toStdString();
    EXPECT_TRUE(child.passed) << child.output.toStdString();
}
