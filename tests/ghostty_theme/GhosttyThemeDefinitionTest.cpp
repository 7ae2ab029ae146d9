/*
 * Checks a single theme value without the catalogue: whether its background counts as dark, which
 * config lines it renders and in what order, and what equality and hash take into account. The
 * cases begin with a small hand-made theme and change parts of it. A thread through them is that
 * an absent colour and a present but empty one are different things, in the rendered text as well
 * as in equality.
 */
#include "GhosttyTheme/GhosttyThemeDefinition.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// The four optional colours are absent and the palette is empty, so rendering this theme gives
// just the background and foreground lines.
GhosttyThemeDefinition withBackground(const QString& background)
{
    return { QStringLiteral("Test"), background, QStringLiteral("ffffff"), {}, {}, {}, {}, {} };
}

GhosttyThemeDefinition sample()
{
    return { QStringLiteral("Sample"), QStringLiteral("101010"), QStringLiteral("f0f0f0"), QStringLiteral("ff0000"),
        QStringLiteral("101010"), QStringLiteral("333333"), QStringLiteral("eeeeee"),
        { { 0, QStringLiteral("000000") }, { 1, QStringLiteral("aa0000") }, { 2, QStringLiteral("00aa00") } } };
}

} // namespace

TEST(GhosttyThemeDefinition, IsDarkFromTheBackgroundLuminance)
{
    // One leading "#" is dropped, then the first six characters count; a shorter text is dark and
    // later characters are ignored. A single unreadable pair makes the whole background dark
    // instead of counting as 0: for "ffff-1" the other two pairs alone would give 0.886 * 255 =
    // 225.93, which is light. "ffff-0" reads as 0 and gives just that.
    const std::pair<QString, bool> cases[] = {
        { QStringLiteral("808080"), true }, // 127.99999999999999 in double precision
        { QStringLiteral("818181"), false },
        { QStringLiteral("#ffffff"), false },
        { QStringLiteral("##ffffff"), true },
        { QStringLiteral("fff"), true },
        { QStringLiteral("#fffff"), true },
        { QString(), true },
        { QStringLiteral("ffffff80"), false },
        { QStringLiteral("FFFFFF"), false },
        { QStringLiteral("FfFfFf"), false },
        { QStringLiteral("gggggg"), true },
        { QStringLiteral("ffff+f"), false }, // a sign and one digit reads as that digit
        { QStringLiteral("ffff-0"), false },
        { QStringLiteral("ffff-1"), true },
        { QStringLiteral("ffff+"), true },
        { QStringLiteral(" fffff"), true },
        // Six characters, the last an "f" with a combining accent, which is not a digit.
        { QStringLiteral("fffff") + QStringLiteral("f\u0301"), true },
        { QStringLiteral("ea3323"), true },
        { QStringLiteral("ff8cd9"), false },
    };
    for (const auto& [background, dark] : cases) {
        EXPECT_EQ(withBackground(background).isDark(), dark) << background.toStdString();
    }
}

TEST(GhosttyThemeDefinition, ConfigCommandsInTheirOrderWithSortedPalette)
{
    GhosttyThemeDefinition theme = withBackground(QStringLiteral("101010"));
    // Given out of order to show that keys sort as numbers: 3 comes before 15, where text order
    // would reverse them. A negative key and a value that is no colour are written as they stand.
    theme.palette = { { 15, QStringLiteral("ffffff") }, { 3, QStringLiteral("333333") }, { 0, QStringLiteral("000000") },
        { -1, QStringLiteral("x") } };
    EXPECT_EQ(theme.configCommands().renderedText(),
        QStringLiteral("background = 101010\nforeground = ffffff\npalette = -1=#x\npalette = 0=#000000\n"
                       "palette = 3=#333333\npalette = 15=#ffffff"));

    theme.palette.clear();
    // Present but empty, so its line is still written, with nothing after the equals sign; an
    // absent colour has no line.
    theme.cursorColor = QString();
    theme.selectionForeground = QStringLiteral("abcdef");
    EXPECT_EQ(theme.configCommands().renderedText(),
        QStringLiteral("background = 101010\nforeground = ffffff\ncursor-color = \nselection-foreground = abcdef"));

    const GhosttyThemeDefinition full = sample();
    EXPECT_EQ(full.configCommands().renderedText(),
        QStringLiteral("background = 101010\nforeground = f0f0f0\ncursor-color = ff0000\ncursor-text = 101010\n"
                       "selection-background = 333333\nselection-foreground = eeeeee\n"
                       "palette = 0=#000000\npalette = 1=#aa0000\npalette = 2=#00aa00"));
    // One theme serves both appearances, so the two halves hold the same commands.
    const TerminalTheme pair = full.terminalTheme();
    EXPECT_EQ(pair.light, full.configCommands());
    EXPECT_EQ(pair.dark, full.configCommands());
}

TEST(GhosttyThemeDefinition, EqualityAndHashCoverAllFields)
{
    const GhosttyThemeDefinition a = sample();
    EXPECT_EQ(a.id(), QStringLiteral("Sample"));

    GhosttyThemeDefinition reordered = sample();
    // Refilled in another order: neither equality nor the hash may depend on how the palette was
    // built.
    reordered.palette.clear();
    reordered.palette.insert(2, QStringLiteral("00aa00"));
    reordered.palette.insert(0, QStringLiteral("000000"));
    reordered.palette.insert(1, QStringLiteral("aa0000"));
    EXPECT_EQ(a, reordered);
    // The same seed on both sides, since hashes can be compared only under one seed.
    EXPECT_EQ(qHash(a, 11), qHash(reordered, 11));

    GhosttyThemeDefinition paletteColour = sample();
    paletteColour.palette[1] = QStringLiteral("aa0001");
    EXPECT_NE(a, paletteColour);

    GhosttyThemeDefinition extraEntry = sample();
    extraEntry.palette.insert(3, QStringLiteral("000000"));
    EXPECT_NE(a, extraEntry);

    GhosttyThemeDefinition absentCursor = sample();
    absentCursor.cursorText.reset();
    EXPECT_NE(a, absentCursor);

    GhosttyThemeDefinition emptyCursor = absentCursor;
    emptyCursor.cursorText = QString();
    EXPECT_NE(absentCursor, emptyCursor);
    // Equal hashes would be legal for unequal values, so this asks for more than a hash must give:
    // that presence itself is mixed in.
    EXPECT_NE(qHash(absentCursor), qHash(emptyCursor));

    GhosttyThemeDefinition renamed = sample();
    // Differs from the sample in case alone, so names compare exactly.
    renamed.name = QStringLiteral("sample");
    EXPECT_NE(a, renamed);
}
