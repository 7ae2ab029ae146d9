/*
 * Checks the built-in theme list as data and as a shared object: its size and name order, the form
 * and statistics of the colours, a few themes in full, lookup, search, and that the list shares
 * its texts with the single constants. The cases read the same list through one accessor, and
 * small helpers turn a theme into comparable values. Many expectations are totals over the whole
 * list, so adding, removing or recolouring a theme can change several numbers in different cases
 * at once. Positions in the helpers and the table of full rows count from 1, while the list itself
 * is indexed from 0.
 */
#include "GhosttyTheme/GhosttyBuiltInThemes.h"
#include "GhosttyTheme/GhosttyThemeCatalog.h"
#include "GhosttyTheme/GhosttyThemeConstants.h"
#include "tests/support/QStringPrinting.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <thread>

using namespace kelvra;

namespace {

const std::vector<GhosttyThemeDefinition>& themes()
{
    return GhosttyThemeCatalog::allThemes();
}

// Weighs the red, green and blue pairs of a six-digit text without a leading "#". For "262427" the
// pairs are 38, 36 and 39, so the result is 11.362 + 21.132 + 4.446 = 36.940. This is computed
// apart from the theme's own code, so that `isDark()` can be checked against it.
double luminance(const QString& hex)
{
    const auto component = [&](int at) { return hex.mid(at, 2).toInt(nullptr, 16); };
    return (0.299 * component(0) + 0.587 * component(2)) + 0.114 * component(4);
}

// Flattens a theme to 22 texts in a fixed order: the six named colours, then palette entries 0 to
// 15. An absent colour becomes a null text rather than being left out, so places stay comparable
// between themes. An absent and an empty colour therefore look alike here.
QStringList allColours(const GhosttyThemeDefinition& theme)
{
    QStringList colours { theme.background, theme.foreground, theme.cursorColor.value_or(QString()),
        theme.cursorText.value_or(QString()), theme.selectionBackground.value_or(QString()),
        theme.selectionForeground.value_or(QString()) };
    for (qint64 index = 0; index < 16; ++index) {
        colours.append(theme.palette.value(index));
    }
    return colours;
}

// Counts from 1 and compares the exact spelling; -1 means the name is not in the list.
qsizetype positionOf(const QString& name)
{
    for (size_t i = 0; i < themes().size(); ++i) {
        if (themes()[i].name == name) {
            return qsizetype(i) + 1;
        }
    }
    return -1;
}

struct TellingRow {
    // Counted from 1, so the list index is one less.
    int position;
    const char* name; // null where the name is ours to choose
    // Six colours with one space between them, in the order background, foreground, cursor, cursor
    // text, selection background, selection foreground. The test splits on the space and indexes
    // the parts, so a missing one would shift the rest.
    const char* colours;
    // Sixteen colours in index order, split the same way.
    const char* palette;
    double luminance;
    bool dark;
};

} // namespace

TEST(GhosttyThemeCatalog, HoldsAllThemesInCaseInsensitiveNameOrder)
{
    ASSERT_EQ(themes().size(), 485u);
    // Capacity equal to size means the list keeps no spare room.
    EXPECT_EQ(themes().capacity(), 485u);
    EXPECT_EQ(themes().front().name, QStringLiteral("0x96f"));
    EXPECT_EQ(themes().back().name, QStringLiteral("Zenwritten Light"));
    QSet<QString> lowerNames;
    for (size_t i = 0; i < themes().size(); ++i) {
        const QString lower = themes()[i].name.toLower();
        EXPECT_FALSE(lowerNames.contains(lower)) << lower.toStdString();
        lowerNames.insert(lower);
        if (i > 0) {
            // The strict comparison of lower-cased names fixes the order. The set above also
            // reports a repeated name when the two are not neighbours.
            EXPECT_LT(themes()[i - 1].name.toLower(), lower);
        }
    }
    const QStringList opening { QStringLiteral("0x96f"), QStringLiteral("12-bit Rainbow"), QStringLiteral("3024 Day"),
        QStringLiteral("3024 Night") };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(themes()[size_t(i)].name, opening[i]);
    }
    // These pairs pin how spaces and signs sort. A space comes before "2" and "+", so "Cobalt Next
    // Minimal" precedes "Cobalt2" and "Dark Pastel" precedes "Dark+". The "+" comes before
    // letters, and a name that is a prefix of another comes first.
    const std::pair<const char*, const char*> before[] = { { "Cobalt Next Minimal", "Cobalt2" }, { "Dark Pastel", "Dark+" },
        { "Dark+", "Darkermatrix" }, { "Hopscotch", "Hopscotch.256" }, { "Hot Dog Stand", "Hot Dog Stand (Mustard)" } };
    for (const auto& [first, second] : before) {
        // Needed before the comparison: a missing first name would give -1, which is less than any
        // found position and would pass. A missing second name already fails there.
        EXPECT_GT(positionOf(QString::fromLatin1(first)), 0) << first;
        EXPECT_LT(positionOf(QString::fromLatin1(first)), positionOf(QString::fromLatin1(second))) << first;
    }
    // Direct neighbours despite the different case; an order by raw character codes would put
    // "branch" after the names that start with a capital.
    EXPECT_EQ(positionOf(QStringLiteral("branch")), positionOf(QStringLiteral("Box")) + 1);
}

TEST(GhosttyThemeCatalog, NamesHaveTheirFormWordCountsAndGroups)
{
    // Words of letters, digits and the signs ( ) + - . with exactly one space between them, so
    // there is no leading, trailing or double space. The word count below relies on this, since
    // split would turn an extra space into an empty word.
    const QRegularExpression form(QStringLiteral(R"(^[A-Za-z0-9()+\-.]+( [A-Za-z0-9()+\-.]+)*$)"));
    std::map<qsizetype, int> words;
    std::map<QChar, int> groups;
    int lowerInitials = 0;
    int digitInitials = 0;
    for (const GhosttyThemeDefinition& theme : themes()) {
        EXPECT_TRUE(form.match(theme.name).hasMatch()) << theme.name.toStdString();
        EXPECT_GE(theme.name.size(), 3);
        EXPECT_LE(theme.name.size(), 30);
        ++words[theme.name.split(QLatin1Char(' ')).size()];
        const QChar initial = theme.name.front();
        lowerInitials += initial.isLower() ? 1 : 0;
        digitInitials += initial.isDigit() ? 1 : 0;
        // Names that start with a digit share the group "#", and a lower-case initial counts under
        // its capital, so "branch" belongs to B.
        ++groups[initial.isDigit() ? QLatin1Char('#') : initial.toUpper()];
    }
    // The counts add up to the whole list: 189 + 198 + 87 + 11 = 485.
    EXPECT_EQ(words, (std::map<qsizetype, int> { { 1, 189 }, { 2, 198 }, { 3, 87 }, { 4, 11 } }));
    EXPECT_EQ(lowerInitials, 15);
    EXPECT_EQ(digitInitials, 4);
    // These also add up to 485. The maps are compared whole, so a first name under Q or Y, which
    // have no entry here, would fail as well as a wrong count.
    const std::map<QChar, int> expectedGroups { { QLatin1Char('#'), 4 }, { QLatin1Char('A'), 28 }, { QLatin1Char('B'), 35 },
        { QLatin1Char('C'), 28 }, { QLatin1Char('D'), 25 }, { QLatin1Char('E'), 13 }, { QLatin1Char('F'), 18 },
        { QLatin1Char('G'), 28 }, { QLatin1Char('H'), 22 }, { QLatin1Char('I'), 20 }, { QLatin1Char('J'), 5 },
        { QLatin1Char('K'), 14 }, { QLatin1Char('L'), 8 }, { QLatin1Char('M'), 39 }, { QLatin1Char('N'), 23 },
        { QLatin1Char('O'), 16 }, { QLatin1Char('P'), 23 }, { QLatin1Char('R'), 17 }, { QLatin1Char('S'), 58 },
        { QLatin1Char('T'), 26 }, { QLatin1Char('U'), 7 }, { QLatin1Char('V'), 9 }, { QLatin1Char('W'), 7 },
        { QLatin1Char('X'), 5 }, { QLatin1Char('Z'), 7 } };
    EXPECT_EQ(groups, expectedGroups);
}

TEST(GhosttyThemeCatalog, ColoursHaveTheirFormAndStatistics)
{
    const QRegularExpression lowerHex(QStringLiteral("^[0-9a-f]{6}$"));
    int upperCaseColours = 0;
    int dark = 0;
    int darkAtMost64 = 0;
    int lightAtLeast224 = 0;
    // The two extremes start at the opposite ends of the scale, so the first theme of each kind
    // replaces them.
    double lightestDark = 0;
    double darkestLight = 255;
    int black = 0;
    int white = 0;
    QSet<QString> backgrounds;
    for (const GhosttyThemeDefinition& theme : themes()) {
        // Stops the case here, because `allColours` would turn an absent colour into an empty text
        // and the pattern check below would count it as an upper-case one.
        ASSERT_TRUE(theme.cursorColor && theme.cursorText && theme.selectionBackground && theme.selectionForeground)
            << theme.name.toStdString();
        QList<qint64> indices = theme.palette.keys();
        // Sorted first so that the comparison does not depend on the order in which the palette
        // hands out its keys.
        std::sort(indices.begin(), indices.end());
        EXPECT_EQ(indices, (QList<qint64> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 })) << theme.name.toStdString();
        for (const QString& colour : allColours(theme)) {
            // Exactly one colour in the list may break the lower-case pattern. It must be this
            // text and must be a selection background; the counter checked at the end makes sure
            // that it occurs once and has not vanished.
            if (!lowerHex.match(colour).hasMatch()) {
                ++upperCaseColours;
                EXPECT_EQ(colour, QStringLiteral("0D2847"));
                EXPECT_EQ(theme.selectionBackground, colour);
            }
        }
        const double lum = luminance(theme.background);
        // The limit is strict: a luminance of exactly 128 would be light.
        EXPECT_EQ(theme.isDark(), lum < 128) << theme.name.toStdString();
        if (theme.isDark()) {
            ++dark;
            darkAtMost64 += lum <= 64 ? 1 : 0;
            lightestDark = std::max(lightestDark, lum);
        } else {
            lightAtLeast224 += lum >= 224 ? 1 : 0;
            darkestLight = std::min(darkestLight, lum);
        }
        black += theme.background == QLatin1String("000000") ? 1 : 0;
        white += theme.background == QLatin1String("ffffff") ? 1 : 0;
        backgrounds.insert(theme.background);
    }
    EXPECT_EQ(upperCaseColours, 1);
    EXPECT_EQ(dark, 399);
    EXPECT_EQ(int(themes().size()) - dark, 86);
    // Leaves 399 - 392 = 7 dark themes above 64, and the next line leaves 86 - 82 = 4 light themes
    // below 224.
    EXPECT_EQ(darkAtMost64, 392);
    EXPECT_EQ(lightAtLeast224, 82);
    // The background "ea3323" gives this value: 69.966 + 29.937 + 3.990 = 103.893. The darkest
    // light one, "ff8cd9", gives 183.163, so no background in the list lies near the limit of 128.
    EXPECT_NEAR(lightestDark, 103.893, 0.0005);
    EXPECT_NEAR(darkestLight, 183.163, 0.0005);
    EXPECT_EQ(black, 44);
    EXPECT_EQ(white, 25);
    EXPECT_EQ(backgrounds.size(), 326);
}

TEST(GhosttyThemeCatalog, OnlyTheTwoNamedPairsShareAllTheirColours)
{
    std::map<QString, QStringList> byColours;
    for (const GhosttyThemeDefinition& theme : themes()) {
        // The joined 22 colours are the key, so themes land in one entry only when every colour
        // agrees, place by place. Names are appended in list order.
        byColours[allColours(theme).join(QLatin1Char(','))].append(theme.name);
    }
    QList<QStringList> shared;
    for (const auto& [colours, names] : byColours) {
        if (names.size() > 1) {
            shared.append(names);
        }
    }
    // The map hands out its groups in order of their colours, so they are sorted by name to match
    // the expected list.
    std::sort(shared.begin(), shared.end());
    EXPECT_EQ(shared, (QList<QStringList> { { QStringLiteral("Solarized Osaka Night"), QStringLiteral("TokyoNight Night") },
                          { QStringLiteral("Zenbones"), QStringLiteral("Zenbones Light") } }));
    for (const QStringList& pair : shared) {
        const auto first = GhosttyThemeCatalog::theme(pair[0]);
        const auto second = GhosttyThemeCatalog::theme(pair[1]);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->name, pair[0]);
        EXPECT_EQ(second->name, pair[1]);
        // The name takes part in equality but not in the rendered commands, so two themes can
        // differ and still configure the terminal identically. Lookup must return the one that was
        // asked for.
        EXPECT_NE(*first, *second);
        EXPECT_EQ(first->configCommands(), second->configCommands());
    }
}

TEST(GhosttyThemeCatalog, TellingRowsHoldTheirValues)
{
    const TellingRow rows[] = {
        { 1, "0x96f", "262427 fcfcfa fcfcfa 000000 fcfcfa 262427",
            "262427 ff666d b3e03a ffc739 00cde8 a392e8 9deaf6 fcfcfa 545452 ff7e83 bee55e ffd05e 1bd5eb b0a3eb acedf8 fcfcfa",
            36.940, true },
        { 154, "Ghostty Default Style Dark", "282c34 ffffff ffffff 353a44 ffffff 282c34",
            "1d1f21 cc6566 b6bd68 f0c674 82a2be b294bb 8abeb7 c4c8c6 666666 d54e53 b9ca4b e7c547 7aa6da c397d8 70c0b1 eaeaea",
            43.716, true },
        { 188, nullptr, "171219 eee4ff ff8fc4 171219 0D2847 eee4ff",
            "7b7080 ff8fc4 b2ffe3 f6e6a8 96ccff b4b7f2 8ff7f0 eee4ff 7b7080 ff8fc4 b2ffe3 f6e6a8 96ccff b4b7f2 8ff7f0 eee4ff",
            20.293, true },
        { 198, "Hot Dog Stand", "ea3323 ffffff ffff54 ea3323 ffff54 000000",
            "000000 ffff54 ffff54 ffff54 000000 ffff54 ffffff c6c6c6 000000 ffff54 ffff54 ffff54 000000 ffff54 ffffff c6c6c6",
            103.893, true },
        { 455, nullptr, "ff8cd9 0b0b0b c7ff98 202020 3ea9fe ffffff",
            "0c0c0c a80f20 c7ff98 fff964 145fcd ffe9ff 9effef fcf1fb 434343 d91329 d3ffaf ffef50 0075ea ffefff 93ffef fff3fe",
            183.163, false },
        { 485, "Zenwritten Light", "eeeeee 353535 353535 eeeeee d7d7d7 353535",
            "eeeeee a8334c 4f6c31 944927 286486 88507d 3b8992 353535 aca9a9 94253e 3f5a22 803d1c 1d5573 7b3b70 2b747c 5c5c5c",
            238.000, false },
    };
    for (const TellingRow& row : rows) {
        // The row is found by position alone, so a theme inserted before it makes the colours
        // below fail even where no name is given.
        const GhosttyThemeDefinition& theme = themes()[size_t(row.position - 1)];
        SCOPED_TRACE(row.position);
        if (row.name) {
            EXPECT_EQ(theme.name, QString::fromLatin1(row.name));
        }
        const QStringList colours = QString::fromLatin1(row.colours).split(QLatin1Char(' '));
        EXPECT_EQ(theme.background, colours[0]);
        EXPECT_EQ(theme.foreground, colours[1]);
        // An absent optional is unequal to any text, so this and the next three lines check
        // presence as well as value.
        EXPECT_EQ(theme.cursorColor, colours[2]);
        EXPECT_EQ(theme.cursorText, colours[3]);
        EXPECT_EQ(theme.selectionBackground, colours[4]);
        EXPECT_EQ(theme.selectionForeground, colours[5]);
        const QStringList palette = QString::fromLatin1(row.palette).split(QLatin1Char(' '));
        for (qint64 index = 0; index < 16; ++index) {
            EXPECT_EQ(theme.palette.value(index), palette[index]) << "palette " << index;
        }
        // The table gives three decimals, so the tolerance is half of the last one.
        EXPECT_NEAR(luminance(theme.background), row.luminance, 0.0005);
        EXPECT_EQ(theme.isDark(), row.dark);
    }
}

// Twenty-two lines are six named colours and sixteen palette entries. The colours are stored
// without "#"; rendering adds it for the palette lines but not for the named ones, and no line
// break follows the last line.
TEST(GhosttyThemeCatalog, ABuiltInThemeRendersTwentyTwoLines)
{
    const QString expected = QStringLiteral(
        "background = 262427\nforeground = fcfcfa\ncursor-color = fcfcfa\ncursor-text = 000000\n"
        "selection-background = fcfcfa\nselection-foreground = 262427\n"
        "palette = 0=#262427\npalette = 1=#ff666d\npalette = 2=#b3e03a\npalette = 3=#ffc739\npalette = 4=#00cde8\n"
        "palette = 5=#a392e8\npalette = 6=#9deaf6\npalette = 7=#fcfcfa\npalette = 8=#545452\npalette = 9=#ff7e83\n"
        "palette = 10=#bee55e\npalette = 11=#ffd05e\npalette = 12=#1bd5eb\npalette = 13=#b0a3eb\npalette = 14=#acedf8\n"
        "palette = 15=#fcfcfa");
    EXPECT_EQ(themes().front().configCommands().renderedText(), expected);
}

TEST(GhosttyThemeCatalog, TheAppearancePagesDefaultsAreThere)
{
    const auto alabaster = GhosttyThemeCatalog::theme(QStringLiteral("Alabaster"));
    const auto afterglow = GhosttyThemeCatalog::theme(QStringLiteral("Afterglow"));
    // Both lookups return optionals, so this must come before they are dereferenced.
    ASSERT_TRUE(alabaster && afterglow);
    EXPECT_FALSE(alabaster->isDark());
    EXPECT_TRUE(afterglow->isDark());
}

TEST(GhosttyThemeCatalog, AConstantReadFirstIsNotBuiltAgainForTheList)
{
    // Must stay ahead of the first use of `themes()` in this case. The order matters only in a
    // process where nothing has read the list yet; after that the sharing below is still checked,
    // but not which side was built first.
    const GhosttyThemeDefinition last = GhosttyThemeCatalog::zenwrittenLight();
    EXPECT_EQ(last.name, QStringLiteral("Zenwritten Light"));
    const GhosttyThemeDefinition& element = themes().back();
    EXPECT_EQ(element, last);
    // A copy of the one constant shares its texts; a second build would not.
    EXPECT_EQ(element.name.constData(), last.name.constData());
    EXPECT_EQ(element.palette.value(3).constData(), last.palette.value(3).constData());
    // The same agreement at the other end of the list, by value.
    EXPECT_EQ(GhosttyThemeCatalog::theme0x96f(), themes().front());
}

TEST(GhosttyThemeCatalog, ConcurrentFirstReadsShareOneListAndBuildEachThemeOnce)
{
    // Three parties arrive: the two readers and this thread. The count must equal the number of
    // `arrive_and_wait` calls, or the threads would wait for good. It holds the readers back until
    // both run, so that their first reads can overlap.
    std::latch start(3);
    // One slot for each reader, so they write without a lock; the joins make both writes visible
    // before they are compared.
    const std::vector<GhosttyThemeDefinition>* seen[2] = {};
    const auto reader = [&](int slot) {
        start.arrive_and_wait();
        seen[slot] = &GhosttyThemeCatalog::allThemes();
    };
    std::thread first(reader, 0);
    std::thread second(reader, 1);
    start.arrive_and_wait();
    first.join();
    second.join();
    ASSERT_EQ(seen[0], seen[1]);
    ASSERT_EQ(seen[0], &themes());
    for (size_t i = 0; i < themes().size(); ++i) {
        // Ties list index to constant index and compares the addresses of the texts, which agree
        // only if the list entry is a sharing copy of that constant and not a second build.
        EXPECT_EQ(themes()[i].name.constData(), GhosttyBuiltInThemes::constant(i).name.constData());
    }
}

TEST(GhosttyThemeCatalog, LookupIsExact)
{
    for (const GhosttyThemeDefinition& theme : themes()) {
        const auto found = GhosttyThemeCatalog::theme(theme.name);
        ASSERT_TRUE(found) << theme.name.toStdString();
        EXPECT_EQ(*found, theme);
    }
    // A different case, a space at either end, a null text and an unknown name must all miss, so
    // lookup neither folds case nor trims.
    for (const QString& miss : { QStringLiteral("afterglow"), QStringLiteral("AFTERGLOW"), QStringLiteral(" Afterglow"),
             QStringLiteral("Afterglow "), QString(), QStringLiteral("No Such Theme") }) {
        EXPECT_EQ(GhosttyThemeCatalog::theme(miss), std::nullopt) << miss.toStdString();
    }
    // The Kelvin sign is canonically the letter K.
    const auto kelvin = GhosttyThemeCatalog::theme(QStringLiteral("\u212Aanagawabones"));
    ASSERT_TRUE(kelvin);
    // The result carries the catalogue's own spelling with a plain K, not the text that was asked
    // for.
    EXPECT_EQ(kelvin->name, QStringLiteral("Kanagawabones"));
}

TEST(GhosttyThemeCatalog, SearchMatchesLowerCasedNames)
{
    // Keeps the order of the result, so the comparisons below check order as well as content.
    const auto names = [](const std::vector<GhosttyThemeDefinition>& found) {
        QStringList result;
        for (const GhosttyThemeDefinition& theme : found) {
            result.append(theme.name);
        }
        return result;
    };
    const QStringList night = names(GhosttyThemeCatalog::search(QStringLiteral("night")));
    EXPECT_EQ(names(GhosttyThemeCatalog::search(QStringLiteral("NIGHT"))), night);
    // A match may be a later word or just the start of a longer one.
    EXPECT_TRUE(night.contains(QStringLiteral("3024 Night")));
    EXPECT_TRUE(night.contains(QStringLiteral("Nightjar")));
    EXPECT_EQ(names(GhosttyThemeCatalog::search(QStringLiteral("hOt DoG"))),
        (QStringList { QStringLiteral("Hot Dog Stand"), QStringLiteral("Hot Dog Stand (Mustard)") }));
    // An empty search finds nothing, although an empty text is contained in every name.
    EXPECT_TRUE(GhosttyThemeCatalog::search(QString()).empty());
    EXPECT_TRUE(GhosttyThemeCatalog::search(QStringLiteral("zzzz")).empty());

    QStringList withSpace;
    for (const GhosttyThemeDefinition& theme : themes()) {
        if (theme.name.contains(QLatin1Char(' '))) {
            withSpace.append(theme.name);
        }
    }
    // A lone space is a real search text and is not trimmed away. It must give the names with a
    // space, in list order.
    EXPECT_EQ(names(GhosttyThemeCatalog::search(QStringLiteral(" "))), withSpace);
    // The names of two, three and four words counted in the earlier case: 296 in all.
    EXPECT_EQ(withSpace.size(), 198 + 87 + 11);
}
