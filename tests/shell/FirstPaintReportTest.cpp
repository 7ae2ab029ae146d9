// The first-paint report: one line with the window's size once the first shown window has
// painted, written to the descriptor the variable names and then closed; nothing without it.

#include "MacLibrary/FirstPaint.h"
#include "MacLibrary/FirstPaintReport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace kelvra::test {
namespace {

// Calls `painted` at each paint of the widget it watches.
class PaintSpy : public QObject {
public:
    PaintSpy(QWidget* watched, std::function<void()> painted) : m_painted(std::move(painted)) { watched->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            m_painted();
        }
        return false;
    }

private:
    std::function<void()> m_painted;
};

// Everything the pipe held once its writing end is closed (or after the time-out).
QByteArray readUntilClosed(int fd)
{
    QByteArray text;
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    waitUntil([&] {
        char piece[64];
        const ssize_t count = ::read(fd, piece, sizeof(piece));
        if (count > 0) {
            text.append(piece, count);
        }
        return count == 0;
    }, std::chrono::seconds(20));
    return text;
}

TEST(FirstPaintReportTest, TheFirstPaintedWindowIsReportedOnceWithItsSize)
{
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    qputenv("KELVRA_FIRST_PAINT_FD", QByteArray::number(report[1]));
    FirstPaintReport::installFromEnvironment();
    qunsetenv("KELVRA_FIRST_PAINT_FD");

    QWidget hidden;
    hidden.resize(100, 100);
    QWidget window;
    window.resize(320, 240);
    window.show();

    EXPECT_EQ(readUntilClosed(report[0]), QByteArray("painted 320x240\n")) << "the report closes its descriptor after one line";
    ::close(report[0]);
}

// The program names its home when it makes it, which may come after the window's first
// frame; the report once closed there, and the start-up benchmark waited for a line that
// never came.
TEST(FirstPaintReportTest, AScreenNamedAfterTheFirstFrameIsStillReported)
{
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    qputenv("KELVRA_FIRST_PAINT_FD", QByteArray::number(report[1]));
    FirstPaintReport::installFromEnvironment(FirstPaintReport::Lines::firstFrameAndScreen);
    qunsetenv("KELVRA_FIRST_PAINT_FD");

    QWidget window;
    window.resize(300, 200);
    auto* screen = new QWidget(&window);
    screen->resize(300, 200);
    bool screenPainted = false;
    PaintSpy spy(screen, [&] { screenPainted = true; });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return screenPainted; }));
    QApplication::processEvents();

    FirstPaintReport::reportUsefulScreen(screen, "home");
    EXPECT_EQ(readUntilClosed(report[0]), QByteArray("painted 300x200\nuseful home\n"));
    ::close(report[0]);
}

// The program may find its home complete before the useful line went out: the completion
// still follows that line, after a frame of its own; a later completion (after a sign-in)
// is reported again, once its frame is drawn.
TEST(FirstPaintReportTest, CompletionsFollowTheUsefulScreenEachAfterAFrame)
{
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    qputenv("KELVRA_FIRST_PAINT_FD", QByteArray::number(report[1]));
    FirstPaintReport::installFromEnvironment(FirstPaintReport::Lines::firstFrameScreenAndCompletion);
    qunsetenv("KELVRA_FIRST_PAINT_FD");
    EXPECT_TRUE(FirstPaintReport::waitsForCompletion());
    ::fcntl(report[0], F_SETFL, O_NONBLOCK);
    QByteArray lines;
    const auto read = [&] {
        char piece[64];
        for (ssize_t count; (count = ::read(report[0], piece, sizeof(piece))) > 0;) {
            lines.append(piece, count);
        }
        return lines;
    };

    QWidget window;
    window.resize(300, 200);
    auto* screen = new QWidget(&window);
    screen->resize(300, 200);
    FirstPaintReport::reportCompleteScreen(screen, "home");
    FirstPaintReport::reportUsefulScreen(screen, "home");
    window.show();
    ASSERT_TRUE(waitUntil([&] { return read().endsWith("complete home\n"); }));
    EXPECT_EQ(lines, QByteArray("painted 300x200\nuseful home\ncomplete home\n"));

    FirstPaintReport::reportCompleteScreen(screen, "home");
    ASSERT_TRUE(waitUntil([&] { return read().count("complete home") == 2; }));
    EXPECT_EQ(lines, QByteArray("painted 300x200\nuseful home\ncomplete home\ncomplete home\n"));
    ::close(report[0]);
}

TEST(FirstPaintReportTest, NothingIsInstalledWithoutADescriptorOrWithAStandardStream)
{
    for (const char* value : { "", "2", "not-a-number" }) {
        SCOPED_TRACE(value);
        qputenv("KELVRA_FIRST_PAINT_FD", value);
        const qsizetype children = qApp->children().size();
        FirstPaintReport::installFromEnvironment();
        EXPECT_EQ(qApp->children().size(), children);
    }
    qunsetenv("KELVRA_FIRST_PAINT_FD");
}

// The launch loads the program in an action after the frame; the report given before it must
// run first, or the frame would be reported only once the program is loaded.
TEST(FirstPaintTest, ActionsRunOnceAfterTheFrameInTheOrderGiven)
{
    QStringList ran;
    FirstPaint::then([&ran](QSize size) { ran.append(QStringLiteral("report %1").arg(size.width())); });
    FirstPaint::then([&ran](QSize) { ran.append(QStringLiteral("load")); });
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (QStringList { QStringLiteral("report 200"), QStringLiteral("load") }));
    window.update();
    QWidget second;
    second.show();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(ran.size(), 2) << "once only";
}

} // namespace
} // namespace kelvra::test
