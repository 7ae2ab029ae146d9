// Colour codes of engine log lines: a table of lines (each escape character spelled out)
// with the stripped text and the styled runs they give, and the same lines parsed on many
// threads at once.

#include "ApplicationLibrary/engine/ANSIColors.h"

#include <QtConcurrent/QtConcurrent>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using Font = AnsiStyle::Font;

const QString esc = QStringLiteral("\x1b");

// Expected colours come from the same functions the parser offers, so the table checks which code
// is chosen; the colour values have their own test. Codes from 38 up use the cube, which is why
// 40, 90 and 100 are text colours here.
AnsiStyle color(int code)
{
    AnsiStyle style;
    style.color = code >= 38 ? ANSIColors::cubeColor(code) : ANSIColors::basicColor(code);
    return style;
}

AnsiStyle font(Font value)
{
    AnsiStyle style;
    style.font = value;
    return style;
}

// A run is start, length and style, counted in UTF-16 units of the stripped text, not of the raw
// line. Plain stretches get no run: "pre " followed by a green "go" gives just one run, at 4 with
// length 2.
struct Case {
    const char* name;
    QString line;
    QString text;
    QList<AnsiRun> runs;
};

TEST(ANSIColorsTest, LinesBecomeTextWithStyledRuns)
{
    AnsiStyle boldRed = color(31);
    boldRed.font = Font::bold;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");       // U+1F600, two UTF-16 units
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"); // DE, four units
    // Each sequence replaces the style before it, so bold followed by a separate red is only red.
    // Codes within one sequence add up, so 1;31 is bold and red, while of two font codes the last
    // wins, as 1;3 shows. The flag takes four units, so with the x its run is 5 long.
    const Case cases[] = {
        {"plain line", QStringLiteral("router: started"), QStringLiteral("router: started"), {}},
        {"two colours, the blank kept", esc + "[31mA " + esc + "[32mB", QStringLiteral("A B"),
         {{0, 2, color(31)}, {2, 1, color(32)}}},
        {"bold then colour, not both", esc + "[1mbold" + esc + "[31mred", QStringLiteral("boldred"),
         {{0, 4, font(Font::bold)}, {4, 3, color(31)}}},
        {"reset by 0", esc + "[31mred" + esc + "[0m plain", QStringLiteral("red plain"), {{0, 3, color(31)}}},
        {"reset by an empty code", esc + "[31mred" + esc + "[m plain", QStringLiteral("red plain"), {{0, 3, color(31)}}},
        {"1;31 is bold and red", esc + "[1;31mx", QStringLiteral("x"), {{0, 1, boldRed}}},
        {"0;31 resets", esc + "[0;31mx", QStringLiteral("x"), {}},
        {"1;3 is italic", esc + "[1;3mx", QStringLiteral("x"), {{0, 1, font(Font::italic)}}},
        {"38;5;196 is the cube colour of 38", esc + "[38;5;196mx", QStringLiteral("x"), {{0, 1, color(38)}}},
        {"40 colours the text", esc + "[40mx", QStringLiteral("x"), {{0, 1, color(40)}}},
        {"90", esc + "[90mx", QStringLiteral("x"), {{0, 1, color(90)}}},
        {"100", esc + "[100mx", QStringLiteral("x"), {{0, 1, color(100)}}},
        {"22 alone resets", esc + "[31ma" + esc + "[22mb", QStringLiteral("ab"), {{0, 1, color(31)}}},
        {"01 and 031 are ignored", esc + "[01;031mx", QStringLiteral("x"), {}},
        {"a sequence at the end", QStringLiteral("tail") + esc + "[31m", QStringLiteral("tail"), {}},
        {"ESC[2K stays", esc + "[2Kline", esc + "[2Kline", {}},
        {"text before the first sequence is plain", QStringLiteral("pre ") + esc + "[32mgo", QStringLiteral("pre go"),
         {{4, 2, color(32)}}},
        {"after an emoji", emoji + esc + "[31mred" + esc + "[0m", emoji + "red", {{2, 3, color(31)}}},
        {"a flag inside a span", esc + "[34m" + flag + "x" + esc + "[0my", flag + "xy", {{0, 5, color(34)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnsiStyledLine parsed = ANSIColors::parse(c.line);
        EXPECT_EQ(parsed.text, c.text);
        EXPECT_EQ(parsed.runs, c.runs);
        EXPECT_EQ(ANSIColors::parse(c.line), parsed) << "the cached result equals the first";
    }
}

TEST(ANSIColorsTest, CubeAndBasicColoursAreTheDesignsValues)
{
    // The colours are the base-6 digits of the code, each divided by 5: 38 is 1, 0, 2 and gives
    // 0.2, 0, 0.4; 90 is 2, 3, 0 and gives 0.4, 0.6, 0. For 125 the result is black and not its
    // digits.
    EXPECT_EQ(ANSIColors::cubeColor(38), QColor::fromRgbF(0.2f, 0.0f, 0.4f));
    EXPECT_EQ(ANSIColors::cubeColor(41), QColor::fromRgbF(0.2f, 0.0f, 1.0f));
    EXPECT_EQ(ANSIColors::cubeColor(90), QColor::fromRgbF(0.4f, 0.6f, 0.0f));
    EXPECT_EQ(ANSIColors::cubeColor(125), QColor(Qt::black));
    EXPECT_EQ(ANSIColors::basicColor(31), QColor::fromRgbF(1.0f, 0.13f, 0.35f));
    EXPECT_EQ(ANSIColors::attributes(esc + "[30m")->color, QColor(Qt::black));
    EXPECT_EQ(ANSIColors::attributes(esc + "[4m")->underline, true);
}

TEST(ANSIColorsTest, EightThreadsAtOnceGetWhatOneThreadGets)
{
    QStringList lines;
    for (int i = 0; i < 1000; ++i) {
        lines.append(esc + QStringLiteral("[3%1mline %2 ").arg(i % 8).arg(i) + esc + QStringLiteral("[1;4mend") + esc + "[0m");
    }
    ANSIColors::clearCache();
    QList<AnsiStyledLine> expected;
    for (const QString& line : lines) {
        expected.append(ANSIColors::parse(line));
    }
    // Without this the threads would only read results the single pass had stored, and never fill
    // the cache at the same time.
    ANSIColors::clearCache();
    // A pool of its own with eight threads, as the global one follows the processor count and
    // could queue some of the tasks.
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    QList<QFuture<QList<AnsiStyledLine>>> runs;
    for (int t = 0; t < 8; ++t) {
        // The lines are captured by reference. They are not changed after this, and they outlive
        // the pool, whose destructor waits for its tasks.
        runs.append(QtConcurrent::run(&pool, [&lines] {
            QList<AnsiStyledLine> parsed;
            for (const QString& line : lines) {
                parsed.append(ANSIColors::parse(line));
            }
            return parsed;
        }));
    }
    for (QFuture<QList<AnsiStyledLine>>& run : runs) {
        // Blocks until that task is done.
        EXPECT_EQ(run.result(), expected);
    }
}

} // namespace
} // namespace kelvra
