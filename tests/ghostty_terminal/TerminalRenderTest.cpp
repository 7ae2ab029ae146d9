// Renders the terminal in each state a person should look at to test-output/terminal/.

#include "GhosttyTerminal/AppTerminalView.h"
#include "GhosttyTerminal/TerminalSurface.h"
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"
#include "GhosttyTerminal/TerminalViewState.h"
#include "GhosttyTheme/GhosttyThemeCatalog.h"
#include "tests/ghostty_terminal/TerminalViewWindow.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// Draws an off-screen picture of a real terminal view for each state and saves it for a person to
// look at, with a few checks that need no eye. A scene ties an in-memory session to a view state
// and a window; bytes fed to the session reach the view once pending events have run. Pictures are
// taken by rendering the view into an image, at scale one or two. Most checks only ask that
// something was drawn, while the reverse video test reads single pixels.
const QByteArray prompt = "\x1b[1;32mme@kelvra\x1b[0m:\x1b[1;34m~/projects\x1b[0m$ ";

// Blinking is off so that a picture does not depend on the moment it was taken.
TerminalConfiguration steadyCursor(TerminalCursorStyle style = TerminalCursorStyle::block)
{
    return TerminalConfiguration::build([&](auto& b) {
        b.cursorStyle(style);
        b.cursorStyleBlink(false);
    });
}

// The window is built from the state and the session, so both are declared before it and outlive
// it on destruction. The view pointer is borrowed from the window.
struct Scene {
    std::shared_ptr<InMemoryTerminalSession> session = std::make_shared<InMemoryTerminalSession>(nullptr, nullptr);
    std::unique_ptr<TerminalViewState> state;
    test::TerminalViewWindow shown;
    AppTerminalView* view = nullptr;

    Scene(TerminalTheme theme, TerminalConfiguration configuration, bool dark, QSize size = QSize(720, 380))
        : state(std::make_unique<TerminalViewState>(TerminalController::ConfigSource::none(), std::move(theme), std::move(configuration)))
        , shown(*state, size, session)
        , view(shown.view)
    {
        QPalette palette = shown.window.palette();
        // The window colour of the palette is how a scene chooses light or dark: the default theme
        // test expects the effective colour scheme to follow it.
        palette.setColor(QPalette::Window, dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xf4, 0xf4, 0xf4));
        shown.window.setPalette(palette);
        QCoreApplication::processEvents();
    }

    void feed(const QByteArray& bytes)
    {
        session->feed(bytes);
        settle();
    }

    // Handling one event can post another, for example an update that leads to a repaint, so a
    // single pass may not be enough. The fixed count ends the wait even if events keep coming.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
        }
    }

    void setScale(double scale)
    {
        // The scale is captured by value because the function stays with the coordinator after
        // this call returns. It has to be in place before the metrics are synchronised, and the
        // tick then brings the surface up to date before the next picture.
        view->coordinator()->scaleFactor = [scale] { return scale; };
        view->coordinator()->synchronizeMetrics();
        view->coordinator()->requestImmediateTick();
        settle();
    }

    QImage image(double scale = 1)
    {
        settle();
        // The image has device pixels while the view has logical ones: a view of 360 by 120 at
        // scale 2 needs 720 by 240. With the pixel ratio set before rendering, the view paints in
        // its own coordinates and still fills the image.
        QImage image(view->size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // A new QImage holds uninitialised memory, so what the view leaves unpainted would
        // otherwise be random.
        image.fill(Qt::transparent);
        view->render(&image);
        return image;
    }

    void save(const QString& name, double scale = 1)
    {
        // The local variable hides the method of the same name, hence the explicit this.
        const QImage image = this->image(scale);
        const QString path = test::outputDirectory(QStringLiteral("terminal")) + QLatin1Char('/') + name + QStringLiteral(".png");
        // A failed assertion leaves only this method; the test that called it goes on with its
        // next picture.
        ASSERT_TRUE(image.save(path)) << path.toStdString();
        // An empty screen is a fault even when every assertion passes.
        EXPECT_GT(test::distinctColours(image), 3) << name.toStdString();
    }
};

// Builds text that shows the styles, the 16 colours as text and as background, the indexed
// palette, true colour and the enlarged lines. Each sample resets the pen, so a style does not run
// into the next one.
QByteArray attributeSampler()
{
    QByteArray text;
    text += "\x1b[1mbold\x1b[0m \x1b[3mitalic\x1b[0m \x1b[1;3mbold italic\x1b[0m \x1b[4munderline\x1b[0m "
            "\x1b[4:2mdouble\x1b[0m \x1b[4:3mcurly\x1b[0m \x1b[9mstrike\x1b[0m \x1b[7mreverse\x1b[0m \x1b[5mblink\x1b[0m\r\n";
    for (int i = 0; i < 8; ++i) {
        text += "\x1b[" + QByteArray::number(30 + i) + "m fg" + QByteArray::number(i) + "\x1b[0m";
    }
    text += "\r\n";
    for (int i = 0; i < 8; ++i) {
        text += "\x1b[" + QByteArray::number(90 + i) + "m br" + QByteArray::number(i) + "\x1b[0m";
    }
    text += "\r\n";
    for (int i = 0; i < 16; ++i) {
        // The background codes come in two runs: 0 to 7 give 40 to 47, and 8 to 15 give 100 to
        // 107.
        text += "\x1b[" + QByteArray::number(i < 8 ? 40 + i : 100 + i - 8) + "m  \x1b[0m";
    }
    text += " 16 colours\r\n";
    // Every third of the 216 indexed colours from 16 to 231, which makes 72 cells and fits on one
    // row.
    for (int i = 16; i < 232; i += 3) {
        text += "\x1b[48;5;" + QByteArray::number(i) + "m \x1b[0m";
    }
    text += "\r\n";
    for (int i = 232; i < 256; ++i) {
        text += "\x1b[48;5;" + QByteArray::number(i) + "m  \x1b[0m";
    }
    text += " greys\r\n";
    for (int i = 0; i < 72; ++i) {
        // Over 72 columns red falls from 255 to 0 while green rises from 0 to 255. The background
        // takes a third of each with the two swapped, so the first column is (255, 0, 200) on (0,
        // 85, 60).
        const int r = 255 - i * 255 / 71;
        const int g = i * 255 / 71;
        text += "\x1b[38;2;" + QByteArray::number(r) + ";" + QByteArray::number(g) + ";200;48;2;" + QByteArray::number(g / 3) + ";"
            + QByteArray::number(r / 3) + ";60m#";
    }
    text += "\x1b[0m true colour\r\n";
    text += "\x1b#6double width line\r\n";
    // A double-height line takes two rows with the same text, one showing the upper half and one
    // the lower.
    text += "\x1b#3tall line\r\n\x1b#4tall line\r\n";
    text += "\x1b[38;5;208mindexed 208\x1b[0m \x1b[1;38;2;255;105;180mtrue colour bold\x1b[0m \x1b[1mbold-color\x1b[0m ";
    return text;
}

} // namespace

TEST(TerminalRender, DefaultThemeInLightAndDark)
{
    for (const bool dark : { false, true }) {
        Scene scene(TerminalTheme::defaultTheme(), steadyCursor(), dark);
        scene.feed(prompt + "ls -la\r\ntotal 24\r\ndrwxr-xr-x  4 me me 4096 \x1b[1;34mDocuments\x1b[0m\r\n-rw-r--r--  1 me me  220 "
                            "notes.txt\r\n\x1b[31merror:\x1b[0m nothing to see here\r\n"
            + prompt);
        EXPECT_EQ(scene.state->effectiveColorScheme(), dark ? TerminalColorScheme::dark : TerminalColorScheme::light);
        scene.save(dark ? QStringLiteral("default-dark") : QStringLiteral("default-light"));
    }
}

TEST(TerminalRender, AlabasterTheme)
{
    const auto alabaster = GhosttyThemeCatalog::theme(QStringLiteral("Alabaster"));
    // Ends the test when the catalogue has no such theme, before the next line dereferences it.
    ASSERT_TRUE(alabaster);
    const TerminalConfiguration colours = alabaster->configCommands();
    // The same colours serve as the light and the dark variant, so the picture does not depend on
    // the scheme.
    Scene scene({ colours, colours }, steadyCursor(), false);
    scene.feed(prompt + "git status\r\nOn branch \x1b[1mmain\x1b[0m\r\nChanges not staged for commit:\r\n\t\x1b[31mmodified:   "
                        "src/main.cpp\x1b[0m\r\n\t\x1b[32mnew file:   src/view.cpp\x1b[0m\r\n"
        + prompt);
    scene.save(QStringLiteral("theme-alabaster"));
}

TEST(TerminalRender, EveryAttributeAndColourKindAtScaleOneAndTwo)
{
    TerminalConfiguration configuration = steadyCursor();
    // Gives bold text a colour of its own; the sampler's last word is bold without a colour set by
    // the program, to show it.
    configuration = configuration.boldColor(QStringLiteral("#FF8800"));
    Scene scene(TerminalTheme::defaultTheme(), configuration, true, QSize(820, 420));
    scene.feed(attributeSampler());
    scene.save(QStringLiteral("attributes-scale1"));
    // The text is not fed again: the second picture shows the same screen redrawn at the new
    // scale.
    scene.setScale(2);
    scene.save(QStringLiteral("attributes-scale2"), 2);
}

TEST(TerminalRender, WideCharactersAndEmoji)
{
    Scene scene(TerminalTheme::defaultTheme(), steadyCursor(), false);
    // The bytes are UTF-8 written out. The rows end in a bar after characters of different widths,
    // so a wrong width shows as a misplaced bar, and the box shows gaps between cells.
    scene.feed("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88 | Japanese\r\n"
               "\xe4\xb8\xad\xe6\x96\x87\xe6\xb5\x8b\xe8\xaf\x95 | Chinese\r\n"
               "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 | Korean\r\n"
               "\xf0\x9f\x9a\x80 \xf0\x9f\x94\x92 \xe2\x9c\x85 \xf0\x9f\x87\xaf\xf0\x9f\x87\xb5 | emoji\r\n"
               "e\xcc\x81 a\xcc\x8a | combining\r\n"
               "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90\r\n\xe2\x94\x82ok\xe2\x94\x82\r\n\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\x98 | box drawing\r\n");
    scene.save(QStringLiteral("wide-and-emoji"));
    scene.setScale(2);
    scene.save(QStringLiteral("wide-and-emoji-scale2"), 2);
}

TEST(TerminalRender, CursorShapes)
{
    const struct {
        const char* name;
        TerminalCursorStyle style;
        bool focused;
    } shapes[] = {
        { "cursor-block", TerminalCursorStyle::block, true },
        { "cursor-bar", TerminalCursorStyle::bar, true },
        { "cursor-underline", TerminalCursorStyle::underline, true },
        { "cursor-unfocused", TerminalCursorStyle::block, false },
    };
    for (const auto& row : shapes) {
        Scene scene(TerminalTheme::defaultTheme(), steadyCursor(row.style), false, QSize(360, 120));
        scene.feed(prompt + "echo hi");
        if (!row.focused) {
            // The only thing that sets this picture apart from the block cursor's, which has the
            // same style and text.
            scene.view->clearFocus();
        }
        scene.setScale(2);
        scene.save(QString::fromLatin1(row.name), 2);
    }
}

TEST(TerminalRender, SelectionPreeditAndScrollback)
{
    Scene scene(TerminalTheme::defaultTheme(), steadyCursor(), true);
    QByteArray lines;
    for (int i = 1; i <= 60; ++i) {
        // Sixty lines are more than the window has rows, so there is scrollback to wheel into
        // further down.
        lines += "log line " + QByteArray::number(i) + ": \x1b[33mwarning\x1b[0m something happened\r\n";
    }
    scene.feed(lines + prompt);
    QTest::mousePress(scene.view, Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseMove(scene.view, QPoint(300, 100));
    QTest::mouseRelease(scene.view, Qt::LeftButton, {}, QPoint(300, 100));
    scene.save(QStringLiteral("selection"));

    // Text being composed is shown at the cursor but not committed, so the session gets no input
    // from it.
    QInputMethodEvent composing(QStringLiteral("にほんご"), {});
    QCoreApplication::sendEvent(scene.view, &composing);
    scene.save(QStringLiteral("preedit"));
    // An empty composition ends the one above; otherwise its text would still be in the next
    // picture.
    QInputMethodEvent cancel(QString(), {});
    QCoreApplication::sendEvent(scene.view, &cancel);

    // Qt counts 120 for one wheel notch, so 360 is three notches, and a positive value turns
    // towards older lines.
    QWheelEvent wheel(QPointF(50, 50), scene.view->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scene.view, &wheel);
    scene.save(QStringLiteral("scrolled-back"));
    EXPECT_TRUE(scene.session->screenText()->startsWith(QLatin1String("log line")));
}

// Reverse video (DECSCNM) trades the default colours until the program resets it, or a hard
// reset does; colours the program chose stay. The block cursor over concealed text shows
// nothing of it either.
TEST(TerminalRender, ReverseVideoAndConcealedText)
{
    const QColor background(0x20, 0x30, 0x40);
    const QColor foreground(0xf0, 0xe0, 0xc0);
    const TerminalConfiguration colours = TerminalConfiguration::build([&](auto& b) {
        b.background(background.name());
        b.foreground(foreground.name());
    });
    Scene scene({ colours, colours }, steadyCursor(), true, QSize(480, 160));
    // Near the bottom right corner of the 480 by 160 view, far from the text in the first row, so
    // it shows the default background and nothing else.
    const QPoint blank(470, 150);
    scene.feed("\x1b[?5h" + prompt + "ls \x1b[41m red \x1b[0m");
    scene.save(QStringLiteral("reverse-video"));
    EXPECT_EQ(scene.image().pixelColor(blank), foreground);
    scene.feed("\x1b[?5l");
    EXPECT_EQ(scene.image().pixelColor(blank), background);
    scene.feed("\x1b[?5h");
    EXPECT_EQ(scene.image().pixelColor(blank), foreground);
    // The literal is split because \x1bc would be read as one longer hex escape. The reset also
    // clears the screen, so the prompt fed next starts in the top left cell again.
    scene.feed("\x1b" "c");
    EXPECT_EQ(scene.image().pixelColor(blank), background) << "a hard reset ends reverse video";

    // The cursor goes back onto a concealed letter after the prompt: its cell is all cursor.
    scene.feed(prompt + "\x1b[8mX\x1b[28m\x1b[D");
    const TerminalGridMetrics grid = *scene.state->surfaceSize();
    // The visible characters of the prompt without its escape sequences: 9 for the name, 1 for the
    // colon, 10 for the path and 2 for "$ ". The X is therefore in column 22, counted from 0, and
    // the cursor steps back onto it.
    const int promptColumns = 22;
    // The grid starts two pixels in from the view's edges. With cells 9 pixels wide, the cursor's
    // cell would begin at 2 + 22 * 9 = 200.
    const QRect cursorCell(2 + promptColumns * int(grid.cellWidthPixels), 2, int(grid.cellWidthPixels), int(grid.cellHeightPixels));
    const QImage picture = scene.image();
    QSet<QRgb> inCursor;
    // QRect's bottom and right are the last pixels inside it, so the loops include them.
    for (int y = cursorCell.top(); y <= cursorCell.bottom(); ++y) {
        for (int x = cursorCell.left(); x <= cursorCell.right(); ++x) {
            inCursor.insert(picture.pixel(x, y));
        }
    }
    // Any trace of the letter, even a smoothed edge, would add a second colour.
    EXPECT_EQ(inCursor.size(), 1);
    scene.save(QStringLiteral("concealed-under-cursor"));
}
