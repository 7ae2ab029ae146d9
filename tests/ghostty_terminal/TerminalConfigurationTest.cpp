/*
 * Pins down the text form of a terminal configuration, from single commands up to whole config
 * files. A command renders as one "key = value" line, a configuration is an ordered list of
 * commands joined by line breaks, and renderConfigContents puts a base text, the user's own
 * configuration and the theme one after another. Parsing custom text goes the other way and adds
 * generic key and value commands to a builder. Equality and hashes are checked alongside, because
 * configurations are compared as values.
 */
#include "GhosttyTerminal/TerminalConfiguration.h"
#include "GhosttyTerminal/TerminalCursorStyle.h"
#include "GhosttyTerminal/TerminalCustomConfiguration.h"
#include "tests/support/QStringPrinting.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kelvra;
using Command = TerminalConfigCommand;

namespace {

struct LineCase {
    Command command;
    const char* line;
};

} // namespace

TEST(TerminalConfigCommand, RendersEveryKindAsKeyEqualsValue)
{
    // Numbers are rounded and lose trailing zeros: 13.256 becomes 13.26 with two decimals, the
    // cursor opacity 0.12345 becomes 0.123 with three. Texts go out as given, neither checked nor
    // trimmed, so " padded " leaves two spaces after the equals sign. A palette entry puts its
    // index and a second equals sign inside the value.
    const LineCase cases[] = {
        { Command::fontFamily(QStringLiteral("JetBrains Mono")), "font-family = JetBrains Mono" },
        { Command::fontSize(14), "font-size = 14" },
        { Command::fontSize(13.5f), "font-size = 13.5" },
        { Command::fontSize(13.256f), "font-size = 13.26" },
        { Command::fontThicken(false), "font-thicken = false" },
        { Command::fontThickenStrength(-3), "font-thicken-strength = -3" },
        { Command::cursorStyle(TerminalCursorStyle::underline), "cursor-style = underline" },
        { Command::cursorStyleBlink(true), "cursor-style-blink = true" },
        { Command::cursorColor(QStringLiteral("#ff0000")), "cursor-color = #ff0000" },
        { Command::cursorText(QStringLiteral("00ff00")), "cursor-text = 00ff00" },
        { Command::cursorOpacity(0.12345), "cursor-opacity = 0.123" },
        { Command::background(QStringLiteral("not a colour")), "background = not a colour" },
        { Command::foreground(QStringLiteral("D0D0D0")), "foreground = D0D0D0" },
        { Command::selectionBackground(QStringLiteral("303030")), "selection-background = 303030" },
        { Command::selectionForeground(QStringLiteral(" padded ")), "selection-foreground =  padded " },
        { Command::boldColor(QStringLiteral("bright")), "bold-color = bright" },
        { Command::palette(0, QStringLiteral("#000000")), "palette = 0=#000000" },
        { Command::palette(3, QStringLiteral("#CB8800")), "palette = 3=#CB8800" },
        { Command::minimumContrast(4.5678), "minimum-contrast = 4.57" },
        { Command::backgroundOpacity(0.9), "background-opacity = 0.9" },
        { Command::backgroundBlur(20), "background-blur = 20" },
        { Command::windowPaddingX(-2), "window-padding-x = -2" },
        { Command::windowPaddingY(1234567), "window-padding-y = 1234567" },
        { Command::custom(QStringLiteral("theme"), QStringLiteral("a=b")), "theme = a=b" },
        { Command::custom(QString(), QStringLiteral("value")), " = value" },
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(c.command.renderedLine().toStdString(), c.line);
    }
}

TEST(TerminalConfigCommand, NumbersUseADecimalPointWhateverTheLocale)
{
    // A default-constructed QLocale is the current default, so this has to be taken before the
    // default changes. The setting is process-wide and would reach later tests if it were not put
    // back at the end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // German writes 13,5 and groups thousands with a dot. The rendered line must show neither,
    // since a config file reads the same in every locale.
    EXPECT_EQ(Command::fontSize(13.5f).renderedLine(), QStringLiteral("font-size = 13.5"));
    EXPECT_EQ(Command::backgroundOpacity(1234.5).renderedLine(), QStringLiteral("background-opacity = 1234.5"));
    // At two decimals -0.001 rounds to zero, and the minus sign must go with it rather than leave
    // "-0".
    EXPECT_EQ(Command::minimumContrast(-0.001).renderedLine(), QStringLiteral("minimum-contrast = 0"));
    QLocale::setDefault(previous);
}

TEST(TerminalConfigCommand, EqualityAndHashFollowThePayload)
{
    EXPECT_EQ(Command::fontSize(0), Command::fontSize(-0.0f));
    // 0 and -0 compare equal but differ in their bits. Equal commands must hash alike, or one
    // could not be found in a QHash under the other.
    EXPECT_EQ(qHash(Command::fontSize(0)), qHash(Command::fontSize(-0.0f)));
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, and a command that carries it follows that rule.
    EXPECT_FALSE(Command::cursorOpacity(nan) == Command::cursorOpacity(nan));
    // The same payload under another kind is another command; so is a palette colour at another
    // index, or a custom pair with key and value swapped.
    EXPECT_NE(Command::background(QStringLiteral("000000")), Command::foreground(QStringLiteral("000000")));
    EXPECT_NE(Command::palette(1, QStringLiteral("#000000")), Command::palette(2, QStringLiteral("#000000")));
    EXPECT_NE(Command::custom(QStringLiteral("a"), QStringLiteral("b")), Command::custom(QStringLiteral("b"), QStringLiteral("a")));

    // "é" precomposed and as "e" plus a combining accent are the same text.
    const Command composed = Command::fontFamily(QString::fromUtf8("Caf\u00e9"));
    const Command decomposed = Command::fontFamily(QString::fromUtf8("Cafe\u0301"));
    EXPECT_EQ(composed, decomposed);
    // Since the two spellings are equal, their hashes must agree as well, under a given seed too.
    // Comparison evens out composition but not case, as the next check shows.
    EXPECT_EQ(qHash(composed, 7), qHash(decomposed, 7));
    EXPECT_NE(Command::fontFamily(QStringLiteral("cafe")), Command::fontFamily(QStringLiteral("Cafe")));
}

TEST(TerminalConfiguration, RendersLinesInInsertionOrderWithoutMerging)
{
    EXPECT_EQ(TerminalConfiguration {}.renderedText(), QString());

    // A setting given twice stays twice and in its place: the second font size does not replace
    // the first. The rendered text has breaks between lines but none after the last.
    const auto configuration = TerminalConfiguration::build([](TerminalConfiguration::Builder& builder) {
        builder.fontSize(12);
        builder.background(QStringLiteral("111111"));
        builder.fontSize(16);
        builder.custom(QStringLiteral("keybind"), QStringLiteral("a\nb = c"));
    });
    EXPECT_EQ(configuration.renderedText(),
        QStringLiteral("font-size = 12\nbackground = 111111\nfont-size = 16\nkeybind = a\nb = c"));
}

TEST(TerminalConfiguration, BuildsOnABaseAndAppendsWithoutChangingTheReceiver)
{
    // Each call returns a new configuration with one command added, which is what lets them be
    // chained from an empty one.
    const TerminalConfiguration base = TerminalConfiguration {}.fontFamily(QStringLiteral("Mono")).fontSize(11);
    const auto extended = TerminalConfiguration::build(base, [](TerminalConfiguration::Builder& builder) {
        builder.windowPaddingX(4);
    });
    // Building on a base copies its commands first, so the base still holds its two after the
    // third was added to the copy.
    EXPECT_EQ(base.commands.size(), 2);
    EXPECT_EQ(extended.commands,
        (QList<Command> { Command::fontFamily(QStringLiteral("Mono")), Command::fontSize(11), Command::windowPaddingX(4) }));
    // Appending one command and building on the base with that command are two ways to the same
    // value.
    EXPECT_EQ(base.appending(Command::windowPaddingX(4)), extended);
}

TEST(TerminalConfiguration, EqualityDependsOnOrder)
{
    const TerminalConfiguration ab = TerminalConfiguration {}.fontThicken(true).cursorStyleBlink(false);
    const TerminalConfiguration ba = TerminalConfiguration {}.cursorStyleBlink(false).fontThicken(true);
    // The same two commands in another order make a different configuration, so a comparison must
    // not sort them or treat them as a set.
    EXPECT_NE(ab, ba);
    EXPECT_EQ(ab, TerminalConfiguration {}.fontThicken(true).cursorStyleBlink(false));
    EXPECT_EQ(qHash(ab), qHash(TerminalConfiguration {}.fontThicken(true).cursorStyleBlink(false)));
}

TEST(TerminalConfiguration, DefaultBaseAndItsRenderedText)
{
    EXPECT_EQ(TerminalConfiguration::defaultBase().commands,
        (QList<Command> { Command::cursorStyle(TerminalCursorStyle::block), Command::cursorStyleBlink(true),
            Command::fontSize(14), Command::fontThicken(true) }));
    // The text is the default base rendered as it stands, again with no break after the last line.
    // Whoever adds lines to it has to put one in between.
    EXPECT_EQ(defaultBaseConfigContents(),
        QStringLiteral("cursor-style = block\ncursor-style-blink = true\nfont-size = 14\nfont-thicken = true"));
}

TEST(TerminalConfiguration, ConfigFileContentsJoinThePresentSections)
{
    const TerminalConfiguration empty;
    // These calls leave "empty" as it was, so it can serve below as the absent section.
    const TerminalConfiguration own = empty.fontSize(13);
    const TerminalConfiguration theme = empty.background(QStringLiteral("000000"));

    // A base text of nothing but white space counts as absent, and with no section at all the
    // result is empty, without even a line break.
    EXPECT_EQ(renderConfigContents(QStringLiteral("  \n\t\n "), empty, empty), QString());
    // The base text is trimmed at its two ends only: the blank line and the indent before "b"
    // survive. One line break then closes the contents.
    EXPECT_EQ(renderConfigContents(QStringLiteral("\n\n  a = 1\n\n b = 2 \n\n"), empty, empty), QStringLiteral("a = 1\n\n b = 2\n"));
    EXPECT_EQ(renderConfigContents(QString(), own, empty), QStringLiteral("font-size = 13\n"));
    // The order is base text, own configuration, theme. A missing section adds no blank line.
    EXPECT_EQ(renderConfigContents(QStringLiteral("x = y"), own, theme),
        QStringLiteral("x = y\nfont-size = 13\nbackground = 000000\n"));
    EXPECT_EQ(renderConfigContents(QString(), empty, theme), QStringLiteral("background = 000000\n"));
}

TEST(TerminalCursorStyle, ReadsOnlyTheExactSpellings)
{
    EXPECT_EQ(terminalCursorStyleFromText(QStringLiteral("block")), TerminalCursorStyle::block);
    EXPECT_EQ(terminalCursorStyleFromText(QStringLiteral("bar")), TerminalCursorStyle::bar);
    EXPECT_EQ(terminalCursorStyleFromText(QStringLiteral("underline")), TerminalCursorStyle::underline);
    // Neither case nor a trailing space is forgiven, and an empty text is no style either.
    EXPECT_EQ(terminalCursorStyleFromText(QStringLiteral("Block")), std::nullopt);
    EXPECT_EQ(terminalCursorStyleFromText(QStringLiteral("block ")), std::nullopt);
    EXPECT_EQ(terminalCursorStyleFromText(QString()), std::nullopt);
}

TEST(TerminalCustomConfiguration, ParsesKeyValueLinesAndReadsCrlfLikeLf)
{
    // Four of these lines yield nothing: the comment, the blank one, the one without an equals
    // sign and the one without a key. The keybind splits at its first equals sign, so
    // "ctrl+a=select_all" stays whole. An empty value is kept, and the last line counts although
    // no line break ends it.
    const QString lf = QStringLiteral("# comment\n\n  font-size = 13 \nno equals sign\n = no key\n\tkeybind=ctrl+a=select_all\t\n"
                                      "empty-value =\nbackground = 101010");
    QString crlf = lf;
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));

    const QList<Command> expected { Command::custom(QStringLiteral("font-size"), QStringLiteral("13")),
        Command::custom(QStringLiteral("keybind"), QStringLiteral("ctrl+a=select_all")),
        Command::custom(QStringLiteral("empty-value"), QString()),
        Command::custom(QStringLiteral("background"), QStringLiteral("101010")) };
    // Both spellings of the line end must give the same commands, with no carriage return left at
    // the end of a value.
    for (const QString& text : { lf, crlf }) {
        const auto configuration = TerminalConfiguration::build([&](TerminalConfiguration::Builder& builder) {
            TerminalCustomConfiguration::parse(text, builder);
        });
        EXPECT_EQ(configuration.commands, expected) << configuration.renderedText().toStdString();
    }
}

TEST(TerminalCustomConfiguration, EveryValueReadReadsBackEqualOnceWritten)
{
    // A carriage return at either end of a value was kept, and written back as a line
    // whose value reads back empty (the last case is the fuzzer's minimised input).
    const struct {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        { "k=\r ", "k", "" },
        { "k = a\r\t", "k", "a" },
        { "k =\ta\rb \r", "k", "a\rb" },
        { "\r k\r = \rv", "k", "v" },
        { "\xff=\r\r", "\xef\xbf\xbd", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TerminalConfiguration::Builder read;
        TerminalCustomConfiguration::parse(QString::fromUtf8(c.text), read);
        // Stops this test if there is not exactly one command, as the lines below index the first.
        ASSERT_EQ(read.commands.size(), 1);
        EXPECT_EQ(read.commands[0].customKey(), QString::fromUtf8(c.key));
        EXPECT_EQ(read.commands[0].text(), QString::fromUtf8(c.value));

        TerminalConfiguration::Builder readBack;
        // Writes the parsed commands out as text and parses that again. Key and value must survive
        // the trip, which holds only if reading already removed whatever a second reading would
        // trim.
        TerminalCustomConfiguration::parse(TerminalConfiguration { read.commands }.renderedText(), readBack);
        ASSERT_EQ(readBack.commands.size(), 1);
        EXPECT_EQ(readBack.commands[0].customKey(), read.commands[0].customKey());
        EXPECT_EQ(readBack.commands[0].text(), read.commands[0].text());
    }
}
