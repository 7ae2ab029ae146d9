// The terminal appearance preferences as a terminal window takes them: their defaults, the
// theme or custom text of each appearance with its fallbacks, and the font with its size
// limits.

#include "ApplicationLibrary/terminalappearance/TerminalAppearance.h"
#include "ApplicationLibrary/terminalappearance/TerminalFontSize.h"
#include "GhosttyTerminal/TerminalViewState.h"
#include "GhosttyTheme/GhosttyThemeCatalog.h"
#include "Library/storage/TerminalAppearancePreferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kelvra;

namespace {

// Feeds stored preferences or hand-filled values into the appearance code and compares the
// terminal configurations that come out with expected ones built here. Tables of cases cover the
// choice between theme, custom text and fallback, and the limits on the font size. The tests on
// stored values go through the shared preferences, and those that expect a default need the
// setting in question to be unwritten when they start. The last test follows the whole path from
// the preferences to a window's view state.
TerminalConfiguration customLines(const QList<std::pair<QString, QString>>& lines)
{
    return TerminalConfiguration::build([&lines](TerminalConfiguration::Builder& builder) {
        for (const auto& [key, value] : lines) {
            builder.custom(key, value);
        }
    });
}

// The fallback's commands come first and the extra ones after them. The work is done on a copy, so
// the caller's fallback can be used again for the next case.
TerminalConfiguration fallbackWith(const TerminalConfiguration& fallback, const TerminalConfiguration& extra)
{
    TerminalConfiguration joined = fallback;
    joined.commands.append(extra.commands);
    return joined;
}

} // namespace

TEST(TerminalAppearance, DefaultsBeforeAnyWrite)
{
    const TerminalAppearance appearance = TerminalAppearance::read();
    EXPECT_EQ(appearance.lightTheme, QStringLiteral("Alabaster"));
    EXPECT_EQ(appearance.darkTheme, QStringLiteral("Afterglow"));
    EXPECT_TRUE(appearance.lightConfig.isEmpty());
    EXPECT_TRUE(appearance.darkConfig.isEmpty());
    EXPECT_TRUE(appearance.fontFollowTheme);
    EXPECT_TRUE(appearance.fontFamily.isEmpty());
    EXPECT_EQ(appearance.fontSize, 14.0);
    // Both default names are catalog themes of the right darkness.
    ASSERT_TRUE(GhosttyThemeCatalog::theme(appearance.lightTheme));
    EXPECT_FALSE(GhosttyThemeCatalog::theme(appearance.lightTheme)->isDark());
    ASSERT_TRUE(GhosttyThemeCatalog::theme(appearance.darkTheme));
    EXPECT_TRUE(GhosttyThemeCatalog::theme(appearance.darkTheme)->isDark());
}

TEST(TerminalAppearance, FontSizeIsStoredAsANumber)
{
    // The fraction must survive storage, so the value is compared exactly and not rounded to 13 or
    // cut to 12.
    SharedPreferences::tailscaleSSHTerminalFontSize.set(12.7);
    EXPECT_EQ(SharedPreferences::tailscaleSSHTerminalFontSize.get(), 12.7);
    // A stored text that is no number reads as the default, never as 0.
    SharedPreferences::tailscaleSSHTerminalFontSize.reset();
    EXPECT_EQ(SharedPreferences::tailscaleSSHTerminalFontSize.get(), 14.0);
}

TEST(TerminalAppearance, ResolvesThemeOrCustomText)
{
    const TerminalConfiguration fallback = TerminalTheme::defaultLightConfiguration();
    const TerminalConfiguration alabaster = GhosttyThemeCatalog::theme(QStringLiteral("Alabaster"))->configCommands();
    struct Case {
        const char* what;
        QString theme;
        QString custom;
        TerminalConfiguration expected;
    };
    // A catalog name wins over custom text, so the black background of the first case is ignored.
    // Names are matched with their case, so "alabaster" ends in the fallback. Custom text that
    // sets a colour replaces the fallback altogether; text without one is appended to it, and the
    // commented background counts as no colour. A line is split at its first equals sign: "palette
    // = 1=#aa0000" gives the key "palette" and the value "1=#aa0000".
    const QList<Case> cases {
        { "catalog name", QStringLiteral("Alabaster"), QStringLiteral("background = #000000"), alabaster },
        { "name in another case", QStringLiteral("alabaster"), QString(), fallback },
        { "unknown name", QStringLiteral("No Such Theme"), QString(), fallback },
        { "custom colours alone", QString(), QStringLiteral("background = #112233\nforeground=#ffffff"),
            customLines({ { QStringLiteral("background"), QStringLiteral("#112233") }, { QStringLiteral("foreground"), QStringLiteral("#ffffff") } }) },
        { "CRLF lines keep no carriage return", QString(), QStringLiteral("palette = 1=#aa0000\r\nbackground = #112233\r\n"),
            customLines({ { QStringLiteral("palette"), QStringLiteral("1=#aa0000") }, { QStringLiteral("background"), QStringLiteral("#112233") } }) },
        { "custom text without colour", QString(), QStringLiteral("font-size = 12\n# background = #000000"),
            fallbackWith(fallback, customLines({ { QStringLiteral("font-size"), QStringLiteral("12") } })) },
        { "empty custom text", QString(), QString(), fallback },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TerminalAppearance::resolveThemeConfiguration(c.theme, c.custom, fallback), c.expected);
    }
}

TEST(TerminalAppearance, FontConfiguration)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        bool follow;
        QString family;
        double size;
        TerminalConfiguration expected;
    };
    const QString mono = QStringLiteral("DejaVu Sans Mono");
    // Following the theme drops the family even when one is stored. Sizes outside 8 to 32 are
    // moved to the nearer limit, so 90 gives 32 and 2 gives 8, while 12.7 keeps its fraction. Zero
    // and a size that is not a number are not moved to a limit: they leave the size command out,
    // and the configuration is empty.
    const QList<Case> cases {
        { "follow theme: size only", true, mono, 14, TerminalConfiguration().fontSize(14) },
        { "own family", false, mono, 12.7, TerminalConfiguration().fontFamily(mono).fontSize(12.7F) },
        { "own but empty family", false, QString(), 13, TerminalConfiguration().fontSize(13) },
        { "size above the range", false, mono, 90, TerminalConfiguration().fontFamily(mono).fontSize(32) },
        { "size below the range", true, QString(), 2, TerminalConfiguration().fontSize(8) },
        { "size not a number", true, QString(), nan, TerminalConfiguration() },
        { "size zero", true, QString(), 0, TerminalConfiguration() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalAppearance appearance;
        appearance.fontFollowTheme = c.follow;
        appearance.fontFamily = c.family;
        appearance.fontSize = c.size;
        EXPECT_EQ(appearance.fontConfiguration(), c.expected);
    }
}

TEST(TerminalAppearance, ShownFontSize)
{
    // The shown size is a whole number with the fraction cut off, so 12.7 shows 12. Positive
    // finite sizes are held to 8 to 32, so 4 shows 8 and 40 shows 32. Zero, negative, infinite and
    // undefined sizes show the default of 14 instead of a limit.
    const struct {
        double stored;
        int shown;
    } cases[] = { { 12.0, 12 }, { 12.7, 12 }, { 8, 8 }, { 4, 8 }, { 32.9, 32 }, { 40, 32 }, { 0, 14 }, { -3, 14 },
        { std::numeric_limits<double>::infinity(), 14 }, { std::numeric_limits<double>::quiet_NaN(), 14 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(TerminalFontSize::shown(c.stored), c.shown);
    }
}

TEST(TerminalAppearance, AWindowKeepsWhatItReadWhenItOpened)
{
    ASSERT_TRUE(GhosttyThemeCatalog::theme(QStringLiteral("Dracula")));
    SharedPreferences::tailscaleSSHTerminalFontSize.set(13);
    // This state must be made before the dark theme is written: the test shows that a state
    // already made does not follow later writes.
    const std::unique_ptr<TerminalViewState> openBefore = TerminalAppearance::read().makeViewState();
    SharedPreferences::tailscaleSSHGhosttyDarkTheme.set(QStringLiteral("Dracula"));
    const std::unique_ptr<TerminalViewState> openAfter = TerminalAppearance::read().makeViewState();
    EXPECT_EQ(openBefore->theme().dark, GhosttyThemeCatalog::theme(QStringLiteral("Afterglow"))->configCommands());
    EXPECT_EQ(openAfter->theme().dark, GhosttyThemeCatalog::theme(QStringLiteral("Dracula"))->configCommands());
    // The light appearance was left alone, and both took the font size.
    EXPECT_EQ(openBefore->theme().light, openAfter->theme().light);
    // The font follows the theme by default, so the size is the one command expected here, without
    // a family.
    EXPECT_EQ(openAfter->terminalConfiguration(), TerminalConfiguration().fontSize(13));
}
