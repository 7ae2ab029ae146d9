/*
 * Checks the exact strings the debug text helpers return: escaped and shortened text, byte
 * previews, numbers, grid metrics, surface options and the names of codes. Each test passes values
 * straight in and compares the result with a literal, so the tests share no state and can run in
 * any order. The limits are tested at the last value that fits and the first that does not.
 */
#include "GhosttyTerminal/TerminalDebugText.h"
#include "tests/support/QStringPrinting.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::TerminalDebugText;

TEST(TerminalDebugText, EscapedTextIsBoundedAndShowsControls)
{
    // 96 characters is the limit quoted uses by itself: at 96 the text is whole, and the 97th is
    // replaced by three dots inside the quotes.
    const QString title96(96, QLatin1Char('t'));
    EXPECT_EQ(quoted(title96), QLatin1Char('"') + title96 + QLatin1Char('"'));
    EXPECT_EQ(quoted(title96 + QLatin1Char('!')), QLatin1Char('"') + title96 + QLatin1String("...\""));

    // The literal is split after the hex escapes because c, d and e are hex digits too and would
    // be read as part of the escape.
    const QString controls = QStringLiteral("a\tb\x1b" "c\x07" "d\x7f" "e\"\\\n\r") + QChar(0xe9) + QString::fromUtf8("\U0001F600");
    // Quotes and backslashes pass through unescaped. The doubled backslash in the result is the
    // input's own one followed by the escape for the line feed.
    EXPECT_EQ(escapedText(controls, 96),
        QStringLiteral("a\\tb\\ec\\u{07}d\\u{7F}e\"\\\\n\\r") + QChar(0xe9) + QString::fromUtf8("\U0001F600"));

    // The limit counts Unicode scalars, so a character outside the BMP counts once.
    EXPECT_EQ(escapedText(QString::fromUtf8("\U0001F600\U0001F600x"), 2), QString::fromUtf8("\U0001F600\U0001F600..."));
    // A limit of zero or less cuts everything and leaves only the dots. Empty text has nothing to
    // cut, so it gets no dots.
    EXPECT_EQ(escapedText(QStringLiteral("abc"), 0), QStringLiteral("..."));
    EXPECT_EQ(escapedText(QStringLiteral("abc"), -5), QStringLiteral("..."));
    EXPECT_EQ(escapedText(QString(), 0), QString());
}

TEST(TerminalDebugText, DataPreviewShowsTextAndHexOfABoundedPrefix)
{
    EXPECT_EQ(dataPreview(QByteArray()), QStringLiteral("bytes=0 utf8=\"\" hex="));

    // 48 bytes are the most a preview shows. One byte more adds dots to both the text and the hex,
    // while bytes= still gives the full size of 49.
    const QByteArray block48(48, 'a');
    const QString hex48 = QStringList(48, QStringLiteral("61")).join(QLatin1Char(' '));
    EXPECT_EQ(dataPreview(block48), QStringLiteral("bytes=48 utf8=\"") + QString(48, QLatin1Char('a')) + QStringLiteral("\" hex=") + hex48);
    EXPECT_EQ(dataPreview(block48 + 'b'),
        QStringLiteral("bytes=49 utf8=\"") + QString(48, QLatin1Char('a')) + QStringLiteral("...\" hex=") + hex48 + QStringLiteral("..."));

    // A byte that is not valid UTF-8 shows as U+FFFD in the text, and the hex part still tells its
    // real value.
    EXPECT_EQ(dataPreview(QByteArray("o\xffk\r\n", 5)), QStringLiteral("bytes=5 utf8=\"o") + QChar(0xfffd) + QStringLiteral("k\\r\\n\" hex=6F FF 6B 0D 0A"));
    // The explicit length is needed because the data starts with a zero byte, which would end a
    // plain C string.
    EXPECT_EQ(hexBytes(QByteArray("\x00\xab", 2)), QStringLiteral("00 AB"));
}

TEST(TerminalDebugText, LineFeedCountIgnoresCrlfPairs)
{
    EXPECT_EQ(lineFeedCount(u"one\ntwo"), 1);
    EXPECT_EQ(lineFeedCount(u"one\r\ntwo\r\n"), 0);
    // Of the four line feeds, the third belongs to a CRLF pair, which leaves 3.
    EXPECT_EQ(lineFeedCount(u"\n\n\r\n\n"), 3);
    EXPECT_EQ(lineFeedCount(u""), 0);
}

TEST(TerminalDebugText, ValueForms)
{
    EXPECT_EQ(hex(0), QStringLiteral("0"));
    EXPECT_EQ(hex(0x100000), QStringLiteral("100000"));
    EXPECT_EQ(hex(0xABCDEF), QStringLiteral("abcdef"));
    // Negative numbers are a minus sign and the magnitude, not two's complement: 31 is 1f.
    EXPECT_EQ(hex(-31), QStringLiteral("-1f"));
    // The nearest double to 2.005 lies slightly below it, so two decimals round down to 2.00.
    EXPECT_EQ(fixed(2.005), QStringLiteral("2.00"));
    EXPECT_EQ(pointText(12, 34.5), QStringLiteral("12.00x34.50"));
    EXPECT_EQ(boolText(false), QStringLiteral("false"));
    EXPECT_EQ(presence(true), QStringLiteral("set"));
    EXPECT_EQ(presence(false), QStringLiteral("nil"));
    EXPECT_EQ(metricsText(80, 24, 1600, 960, 20, 40), QStringLiteral("cols=80 rows=24 pixels=1600x960 cell=20x40"));
    // A whole number keeps one decimal, and 13.1f prints without the extra digits it would show
    // when widened to double.
    EXPECT_EQ(floatText(14), QStringLiteral("14.0"));
    EXPECT_EQ(floatText(13.1f), QStringLiteral("13.1"));
    EXPECT_EQ(optionsText(true, 14.5f, std::nullopt, false),
        QStringLiteral("backend=in-memory fontSize=14.5 workingDirectory=nil context=window"));
    // The path is written without quotes or escapes, so a space in it stays a plain space.
    EXPECT_EQ(optionsText(false, std::nullopt, QStringLiteral("/home/a b"), true),
        QStringLiteral("backend=exec fontSize=nil workingDirectory=/home/a b context=split"));
}

TEST(TerminalDebugText, NameTables)
{
    using C = TerminalDebugCategory;
    // Only a single known category has its own name. Sets of several, the empty set and the raw
    // value 256 all fall back to "debug".
    const std::pair<C, const char*> categories[] = { { C::lifecycle, "lifecycle" }, { C::metrics, "metrics" },
        { C::input, "input" }, { C::output, "output" }, { C::ime, "ime" }, { C::actions, "actions" },
        { C::render, "render" }, { C::standard, "debug" }, { C::all, "debug" }, { C(), "debug" }, { C(256), "debug" } };
    for (const auto& [category, name] : categories) {
        EXPECT_EQ(categoryName(category).toStdString(), name);
    }
    EXPECT_EQ(actionTagName(33), QStringLiteral("set_tab_title"));
    EXPECT_EQ(actionTagName(47), QStringLiteral("reload_config"));
    // A code missing from a table keeps its number in the text, so a log line still identifies it.
    EXPECT_EQ(actionTagName(5), QStringLiteral("tag(5)"));
    EXPECT_EQ(keyActionName(2), QStringLiteral("repeat"));
    EXPECT_EQ(keyActionName(-1), QStringLiteral("unknown(-1)"));
    EXPECT_EQ(mouseStateName(1), QStringLiteral("press"));
    EXPECT_EQ(mouseStateName(9), QStringLiteral("unknown(9)"));
}
