// The terminal against vttest, a test program nobody here wrote: the real vttest runs on a
// pseudo-terminal behind an in-memory session (as a remote program does behind an SSH
// session), the keys go in through the shown view, and each page is checked as vttest
// describes it: the cells, how they are drawn, and the answers the terminal sent back.

#include "GhosttyTerminal/AppTerminalView.h"
#include "GhosttyTerminal/InMemoryTerminalSession.h"
#include "GhosttyTerminal/TerminalPseudoTerminal.h"
#include "GhosttyTerminal/TerminalViewState.h"
#include "tests/ghostty_terminal/TerminalViewWindow.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include <sys/syscall.h>

using namespace kelvra;

namespace {

constexpr int columns = 80;
constexpr int rows = 24;
const QColor background(0x10, 0x18, 0x20);
const QColor foreground(0xe8, 0xe0, 0xd0);

// The same colours in both schemes, so a check does not depend on the platform's scheme.
TerminalTheme vttestTheme()
{
    const TerminalConfiguration colours = TerminalConfiguration::build([](auto& b) {
        b.background(background.name());
        b.foreground(foreground.name());
    });
    return { colours, colours };
}

TerminalConfiguration vttestConfiguration()
{
    return TerminalConfiguration::build([](auto& b) {
        b.cursorStyleBlink(false);
        b.windowPaddingX(0);
        b.windowPaddingY(0);
    });
}

// vttest in a terminal window of exactly 80 x 24 cells.
class Vttest {
public:
    Vttest()
        : m_state(TerminalController::ConfigSource::none(), vttestTheme(), vttestConfiguration())
        , m_shown(m_state, QSize(640, 400), m_session)
    {
    }

    ~Vttest() { m_program.stop(); }

    // Starts vttest once the grid is 80 x 24.
    bool start()
    {
        if (!test::waitUntil([&] { return m_state.surfaceSize().has_value(); })) {
            return false;
        }
        const TerminalGridMetrics cell = *m_state.surfaceSize();
        m_shown.window.resize(int(cell.cellWidthPixels) * columns, int(cell.cellHeightPixels) * rows);
        if (!test::waitUntil([&] { return m_state.surfaceSize()->columns == columns && m_state.surfaceSize()->rows == rows; })) {
            return false;
        }
        m_program.onOutput = [this](QByteArrayView bytes) { m_session->feed(bytes); };
        TerminalPseudoTerminal::Launch launch;
        launch.arguments = { QStandardPaths::findExecutable(QStringLiteral("vttest")), QStringLiteral("24x80.80") };
        // Its own locale: the program's texts must not depend on this machine's.
        launch.environment = { QStringLiteral("TERM=vt100"), QStringLiteral("LC_ALL=C"), QStringLiteral("HOME=") + QDir::tempPath() };
        launch.columns = columns;
        launch.rows = rows;
        return !launch.arguments.first().isEmpty() && m_program.start(launch) && showsText("Enter choice number");
    }

    // Picks each entry of `path` from the menu shown then.
    bool choose(const QStringList& path)
    {
        for (const QString& choice : path) {
            if (!enter(choice)) {
                return false;
            }
        }
        return true;
    }

    // Goes on `pages` pages with Return.
    bool turn(int pages)
    {
        for (int page = 0; page < pages; ++page) {
            if (!enter()) {
                return false;
            }
        }
        return true;
    }

    // Once vttest waits for input (it drew what it had to), types `keys` and Return, and
    // waits until vttest has read them. A key never goes in early, so no page is passed
    // before it was drawn.
    bool enter(const QString& keys = {})
    {
        if (!test::waitUntil([&] { return isReading(); }, std::chrono::seconds(10))) {
            return false;
        }
        const qint64 before = bytesRead();
        QTest::keyClicks(m_shown.view, keys);
        QTest::keyClick(m_shown.view, Qt::Key_Return);
        return test::waitUntil([&] { return bytesRead() > before + keys.size(); }, std::chrono::seconds(10));
    }

    // Whether vttest is blocked reading its terminal, and how many bytes it has read: the
    // kernel's account of the process.
    bool isReading() const
    {
        QFile file(QStringLiteral("/proc/%1/syscall").arg(m_program.processId()));
        return file.open(QIODevice::ReadOnly) && file.readAll().startsWith(QByteArray::number(SYS_read) + " 0x0 ");
    }
    qint64 bytesRead() const
    {
        QFile file(QStringLiteral("/proc/%1/io").arg(m_program.processId()));
        if (!file.open(QIODevice::ReadOnly)) {
            return -1;
        }
        const QByteArray io = file.readAll();
        const qsizetype at = io.indexOf("rchar: ");
        return at < 0 ? -1 : io.mid(at + 7, io.indexOf('\n', at) - at - 7).toLongLong();
    }

    QString screen() const { return m_session->screenText().value_or(QString()); }
    QStringList screenRows() const { return screen().split(QLatin1Char('\n')); }
    bool showsText(const char* text)
    {
        return test::waitUntil([&] { return screen().contains(QLatin1String(text)); }, std::chrono::seconds(10));
    }
    QByteArray answers()
    {
        const std::lock_guard guard(m_answersLock);
        return m_answers;
    }

    // The view as drawn now, and the rectangle of the cells [column, column + width) of `row`.
    QImage picture() const
    {
        QCoreApplication::processEvents();
        return m_shown.view->grab().toImage();
    }
    QRect cells(int row, int column, int width) const
    {
        const TerminalGridMetrics grid = *m_state.surfaceSize();
        return QRect(column * int(grid.cellWidthPixels), row * int(grid.cellHeightPixels), width * int(grid.cellWidthPixels),
            int(grid.cellHeightPixels));
    }
    void save(const QString& name) const
    {
        test::keepPicture(picture(), QStringLiteral("terminal"), QStringLiteral("vttest-") + name);
    }

private:
    std::mutex m_answersLock;
    QByteArray m_answers;
    TerminalPseudoTerminal m_program;
    std::shared_ptr<InMemoryTerminalSession> m_session = std::make_shared<InMemoryTerminalSession>(
        [this](const QByteArray& bytes) {
            {
                const std::lock_guard guard(m_answersLock);
                m_answers += bytes;
            }
            m_program.write(bytes);
        },
        [this](const InMemoryTerminalViewport& viewport) {
            m_program.resize(viewport.columns, viewport.rows, viewport.widthPixels, viewport.heightPixels);
        });
    TerminalViewState m_state;
    test::TerminalViewWindow m_shown;
};

// The colours of the pixels in `rect` of `image`.
QSet<QRgb> coloursIn(const QImage& image, const QRect& rect)
{
    QSet<QRgb> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours;
}

} // namespace

// Menu 2, "Test of screen features": reverse video (DECSCNM) turns the screen light and back,
// and a restored cursor draws in the character set it was saved with (DECSC, DECRC): lines
// and diamonds of DEC graphics in each rendition, not the ASCII letters they stand on.
TEST(TerminalVttest, ScreenFeatures)
{
    Vttest vttest;
    ASSERT_TRUE(vttest.start()) << vttest.screen().toStdString();
    // The pages of vttest 2.7's menu 2, from the first: wrap-around, tab stops, then light
    // and dark background in 132 and in 80 columns, scrolling, origin mode, renditions, and
    // the saved cursor.
    ASSERT_TRUE(vttest.choose({ QStringLiteral("2") }));
    const QRect blankRow = vttest.cells(rows - 1, 0, columns);
    const auto screenIs = [&](const QColor& colour) {
        return test::waitUntil([&] { return coloursIn(vttest.picture(), blankRow) == QSet<QRgb> { colour.rgb() }; },
            std::chrono::seconds(5));
    };

    ASSERT_TRUE(vttest.turn(3));
    ASSERT_TRUE(vttest.showsText("This is 80 column mode, light background.")) << vttest.screen().toStdString();
    EXPECT_TRUE(screenIs(foreground)) << "reverse video: the default background is the foreground colour";
    vttest.save(QStringLiteral("light-background"));
    ASSERT_TRUE(vttest.turn(2));
    ASSERT_TRUE(vttest.showsText("This is 80 column mode, dark background.")) << vttest.screen().toStdString();
    EXPECT_TRUE(screenIs(background));

    ASSERT_TRUE(vttest.turn(9));
    ASSERT_TRUE(vttest.showsText("SAVE/RESTORE CURSOR")) << vttest.screen().toStdString();
    ASSERT_TRUE(vttest.showsText("Push <RETURN>")) << vttest.screen().toStdString();
    vttest.save(QStringLiteral("save-restore-cursor"));
    const QStringList screen = vttest.screenRows();
    const struct {
        const char* label;
        QString ten;
    } flavours[] = {
        { "stars:", QString(10, QLatin1Char('*')) },
        { "line:", QString(10, QChar(0x2500)) },
        { "x'es:", QString(10, QLatin1Char('x')) },
        { "diamonds:", QString(10, QChar(0x25c6)) },
    };
    for (const auto& flavour : flavours) {
        SCOPED_TRACE(flavour.label);
        const auto row = std::find_if(screen.begin(), screen.end(), [&](const QString& line) { return line.startsWith(QLatin1String(flavour.label)); });
        ASSERT_NE(row, screen.end()) << vttest.screen().toStdString();
        EXPECT_EQ(row->count(flavour.ten), 5) << row->toStdString();
    }
}

// Menu 11.6.9, the graphic renditions with ISO 6429 codes: concealed text (SGR 8) stays in
// its cells, so it can be selected, but nothing of it is drawn; concealed negative text is a
// bar of the foreground colour.
TEST(TerminalVttest, ConcealedTextIsKeptButNotDrawn)
{
    Vttest vttest;
    ASSERT_TRUE(vttest.start()) << vttest.screen().toStdString();
    ASSERT_TRUE(vttest.choose({ QStringLiteral("11"), QStringLiteral("6"), QStringLiteral("9") }));
    ASSERT_TRUE(vttest.showsText("<- concealed text")) << vttest.screen().toStdString();
    const QStringList screen = vttest.screenRows();
    const int row = int(std::find_if(screen.begin(), screen.end(), [](const QString& line) { return line.contains(QLatin1String("<- concealed")); })
        - screen.begin());
    const int vanilla = int(std::find_if(screen.begin(), screen.end(), [](const QString& line) { return line.startsWith(QLatin1String("vanilla")); })
        - screen.begin());
    ASSERT_LT(vanilla, rows);
    EXPECT_TRUE(screen[row].startsWith(QLatin1String("concealed"))) << screen[row].toStdString();
    const qsizetype negative = screen[row].indexOf(QLatin1String("concealed negative"));
    ASSERT_GT(negative, 0) << screen[row].toStdString();

    const qsizetype arrow = screen[row].indexOf(QLatin1String("<- concealed text"));
    QImage picture;
    // Once the text beside it is drawn, so is the row of concealed text.
    ASSERT_TRUE(test::waitUntil([&] {
        picture = vttest.picture();
        return coloursIn(picture, vttest.cells(row, int(arrow), 17)).size() > 1 && coloursIn(picture, vttest.cells(vanilla, 0, 7)).size() > 1;
    }));
    vttest.save(QStringLiteral("concealed"));
    EXPECT_EQ(coloursIn(picture, vttest.cells(row, 0, 9)).size(), 1);
    EXPECT_EQ(coloursIn(picture, vttest.cells(row, int(negative), 18)).size(), 1);
}

// Menu 6, the terminal's reports: each request gets the answer a VT100 gives, and vttest
// reads it as right. The cursor is reported twice, the second time under origin mode, where
// it counts from the margins' corner.
TEST(TerminalVttest, ReportsAreAnswered)
{
    const struct {
        const char* name;
        const char* choice;
        QByteArray answers;
        const char* verdict;
    } reports[] = {
        { "cursor position, and under origin mode", "3", "\x1b[5;1R\x1b[5;1R", "<27> [ 5 ; 1 R  -- OK" },
        { "tertiary device attributes", "6", "\x1bP!|00000000\x1b\\", "<27> P ! | 0 0 0 0 0 0 0 0 <27> \\  ok" },
        { "terminal parameters", "7", "\x1b[2;1;1;128;128;1;0x\x1b[3;1;1;128;128;1;0x",
            "<27> [ 3 ; 1 ; 1 ; 1 2 8 ; 1 2 8 ; 1 ; 0 x  -- OK" },
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.name);
        Vttest vttest;
        ASSERT_TRUE(vttest.start()) << vttest.screen().toStdString();
        ASSERT_TRUE(vttest.choose({ QStringLiteral("6"), QLatin1String(report.choice) }));
        EXPECT_TRUE(vttest.showsText("Push <RETURN>")) << vttest.screen().toStdString();
        EXPECT_TRUE(vttest.answers().contains(report.answers)) << vttest.answers().toPercentEncoding().toStdString();
        EXPECT_TRUE(vttest.screen().contains(QLatin1String(report.verdict))) << vttest.screen().toStdString();
        for (const char* wrong : { "Ignores origin mode", "Unknown response", "Bad format" }) {
            EXPECT_FALSE(vttest.screen().contains(QLatin1String(wrong))) << vttest.screen().toStdString();
        }
    }
}
