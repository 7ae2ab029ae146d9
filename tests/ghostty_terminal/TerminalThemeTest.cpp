/*
 * Pins the two built-in terminal colour sets as the exact configuration text they render to, then
 * checks that the default theme is made of those two sets, light first. The first two tests
 * compare whole strings, so a changed colour, key order or line break shows up as a failure. The
 * last one relies on the equality, hash and shared instance of the theme.
 */
#include "GhosttyTerminal/TerminalTheme.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

using namespace kelvra;

TEST(TerminalTheme, DefaultLightConfigurationIsExact)
{
    // The whole text is compared: entries are joined by single newlines with none after the last,
    // and palette colours carry a # that the first four do not.
    EXPECT_EQ(TerminalTheme::defaultLightConfiguration().renderedText(),
        QStringLiteral("background = F7F7F7\nforeground = 000000\ncursor-color = 007ACC\nselection-background = C9D0D9\n"
                       "palette = 0=#000000\npalette = 1=#AA3731\npalette = 2=#448C27\npalette = 3=#CB8800\n"
                       "palette = 4=#325CC0\npalette = 5=#7A3E9D\npalette = 6=#0083B2\npalette = 7=#F7F7F7\n"
                       "palette = 8=#777777\npalette = 9=#F03E31\npalette = 10=#60CB00\npalette = 11=#FFBC5D\n"
                       "palette = 12=#007ACC\npalette = 13=#E64CE6\npalette = 14=#00AACB\npalette = 15=#F7F7F7"));
}

TEST(TerminalTheme, DefaultDarkConfigurationIsExact)
{
    EXPECT_EQ(TerminalTheme::defaultDarkConfiguration().renderedText(),
        QStringLiteral("background = 212121\nforeground = D0D0D0\ncursor-color = D0D0D0\nselection-background = 303030\n"
                       "palette = 0=#151515\npalette = 1=#AC4142\npalette = 2=#7E8E50\npalette = 3=#E4B567\n"
                       "palette = 4=#6C99BB\npalette = 5=#9F4E86\npalette = 6=#7DD5CF\npalette = 7=#D0D0D0\n"
                       "palette = 8=#505050\npalette = 9=#AC4142\npalette = 10=#7E8E50\npalette = 11=#E4B567\n"
                       "palette = 12=#6C99BB\npalette = 13=#9F4E86\npalette = 14=#7DD5CF\npalette = 15=#F5F5F5"));
}

TEST(TerminalTheme, DefaultThemePairsTheTwoDefaults)
{
    const TerminalTheme& theme = TerminalTheme::defaultTheme();
    EXPECT_EQ(theme, (TerminalTheme { TerminalTheme::defaultLightConfiguration(), TerminalTheme::defaultDarkConfiguration() }));
    EXPECT_NE(theme.light, theme.dark);
    // Comparing addresses proves that a second call returns the same object, not an equal copy.
    EXPECT_EQ(&theme, &TerminalTheme::defaultTheme());

    // Equality depends on which side a configuration is on. The hash of a freshly built equal
    // theme must match too, as any Qt hash keyed by themes requires.
    const TerminalTheme swapped { theme.dark, theme.light };
    EXPECT_NE(swapped, theme);
    EXPECT_EQ(qHash(theme), qHash(TerminalTheme { theme.light, theme.dark }));
}
