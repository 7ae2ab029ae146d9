// The selection and the reads of a terminal's lines, on a screen fed through libvterm.

#include "GhosttyTerminal/TerminalSelection.h"
#include "tests/ghostty_terminal/FedTerminalScreen.h"

#include <gtest/gtest.h>

using namespace kelvra;
using kelvra::test::FedTerminalScreen;

namespace {

// Handed to each press together with a made-up time in milliseconds, so the tests decide what is a
// double click without waiting.
constexpr int doubleClickMs = 400;

// A drag may run backwards, so the ends are put in order before the text between them is read.
QString selected(const TerminalSelection& selection, const TerminalLines& lines)
{
    const auto [start, end] = selection.ordered(lines);
    return lines.text(start, end);
}

} // namespace

TEST(TerminalSelection, ClicksCloseInTimeAndPlaceGrowByWordThenLineThenStartOver)
{
    FedTerminalScreen screen(4, 30);
    screen.feed("cd /srv/my-app; ls (all)\r\nnext line");
    TerminalSelection selection;
    const qint64 line = screen.lines().firstScreenLine();
    selection.press({ line, 6 }, 1000, doubleClickMs);
    EXPECT_FALSE(selection.isActive()) << "a single press selects nothing yet";
    // One column and 200 ms from the first press is still near enough to be the second click.
    selection.press({ line, 7 }, 1200, doubleClickMs);
    EXPECT_EQ(selection.unit(), TerminalSelection::Unit::word);
    // The word around column 7 takes in slashes and the hyphen, and stops at the blank before it
    // and the semicolon after it.
    EXPECT_EQ(selected(selection, screen.lines()), QStringLiteral("/srv/my-app"));
    selection.press({ line, 7 }, 1400, doubleClickMs);
    EXPECT_EQ(selected(selection, screen.lines()), QStringLiteral("cd /srv/my-app; ls (all)"));
    // A fourth quick press starts over at single characters instead of staying with the line.
    selection.press({ line, 7 }, 1500, doubleClickMs);
    EXPECT_EQ(selection.unit(), TerminalSelection::Unit::character);

    // 401 ms after the press before, one more than the limit, at the very same cell.
    selection.press({ line, 7 }, 1500 + doubleClickMs + 1, doubleClickMs);
    EXPECT_EQ(selection.unit(), TerminalSelection::Unit::character) << "too late for a double click";
    // Just 1 ms later this time, but three columns away, so place alone decides.
    selection.press({ line, 10 }, 1500 + doubleClickMs + 2, doubleClickMs);
    EXPECT_EQ(selection.unit(), TerminalSelection::Unit::character) << "too far for a double click";
}

TEST(TerminalSelection, ADragSelectsBackwardsAcrossLinesAndAClickClearsIt)
{
    FedTerminalScreen screen(4, 20);
    screen.feed("first line   \r\nsecond line");
    TerminalSelection selection;
    const qint64 top = screen.lines().firstScreenLine();
    selection.press({ top + 1, 5 }, 0, doubleClickMs);
    // Back from column 5 of the second line to column 6 of the first, where "line" begins; both
    // end cells belong to the selection.
    EXPECT_TRUE(selection.extend({ top, 6 }));
    EXPECT_FALSE(selection.extend({ top, 6 })) << "the same place changes nothing";
    // False because the selection stays; the release further down returns true, as it drops one.
    EXPECT_FALSE(selection.release());
    EXPECT_EQ(selected(selection, screen.lines()), QStringLiteral("line\nsecond")) << "trailing blanks dropped";
    EXPECT_EQ(selection.row(screen.lines(), top).start, 6);
    // Row ranges exclude their end. The first row is selected up to the full width of 20, past its
    // text, the second covers columns 0 to 5, and an untouched row ends at 0.
    EXPECT_EQ(selection.row(screen.lines(), top).end, 20);
    EXPECT_EQ(selection.row(screen.lines(), top + 1).end, 6);
    EXPECT_EQ(selection.row(screen.lines(), top + 2).end, 0);

    selection.press({ top, 2 }, 10'000, doubleClickMs);
    EXPECT_FALSE(selection.isActive()) << "a new press drops the old selection";
    EXPECT_FALSE(selection.release());
    selection.press({ top, 2 }, 20'000, doubleClickMs);
    // Moving away makes the selection active, so coming back to column 2 leaves an active one for
    // the release to drop.
    selection.extend({ top, 4 });
    selection.extend({ top, 2 });
    EXPECT_TRUE(selection.isActive());
    EXPECT_TRUE(selection.release()) << "a drag back to where it began leaves nothing selected";
    EXPECT_FALSE(selection.isActive());
}

TEST(TerminalLines, LinesKeepTheirNumbersAsTheyScrollIntoTheScrollback)
{
    // Two rows, ten columns and three lines of scrollback hold five of the six lines: l0 is gone,
    // l1 to l3 are scrollback, l4 and l5 are on the screen.
    FedTerminalScreen screen(2, 10, 3);
    screen.feed("l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5");
    const TerminalLines& lines = screen.lines();
    EXPECT_EQ(lines.scrollbackSize(), 3);
    EXPECT_EQ(lines.firstNumber(), 1) << "the oldest line fell out";
    EXPECT_EQ(lines.firstScreenLine(), 4);
    EXPECT_EQ(lines.text({ 1, 0 }, { 5, 9 }), QStringLiteral("l1\nl2\nl3\nl4\nl5"));
    // A line that fell out and one that does not exist yet both read as an empty line.
    EXPECT_TRUE(lines.line(0).cells.empty());
    EXPECT_TRUE(lines.line(6).cells.empty());
    // Whole lines since the oldest kept one, times the width, plus the column: (2 - 1) * 10 + 3 =
    // 13. A line older than that counts as the oldest, which leaves 3.
    EXPECT_EQ(lines.offsetOf({ 2, 3 }), 13u);
    EXPECT_EQ(lines.offsetOf({ 0, 3 }), 3u) << "before the oldest counts from it";
}

TEST(TerminalLines, AWideCharacterIsOneCharacterOfTwoColumns)
{
    FedTerminalScreen screen(2, 10);
    // The literal is split because "b" is a hexadecimal digit and would otherwise be taken into
    // the escape before it. The last two bytes are an accent that combines with the "e".
    screen.feed("a\xe6\x97\xa5" "b e\xcc\x81");
    const TerminalLines& lines = screen.lines();
    const qint64 top = lines.firstScreenLine();
    EXPECT_EQ(lines.text({ top, 0 }, { top, 9 }), QString::fromUtf8("a\xe6\x97\xa5" "b e\xcc\x81"));
    // Column 2 is the second half of the wide character, and still finds the word from "a" to "b".
    EXPECT_EQ(lines.wordAt(lines.line(top), 2), std::pair(0, 3));
    EXPECT_EQ(lines.wordAt(lines.line(top), 4), std::pair(4, 4)) << "a blank is no word";
    std::vector<int> columnOf;
    EXPECT_EQ(TerminalLines::lineText(lines.line(top), 6, &columnOf), QString::fromUtf8("a\xe6\x97\xa5" "b e\xcc\x81"));
    // One entry for each character of the string: the wide one starts at column 1, so "b" is at 3,
    // and the accent shares column 5 with its "e".
    EXPECT_EQ(columnOf, (std::vector<int> { 0, 1, 3, 4, 5, 5 }));
}
