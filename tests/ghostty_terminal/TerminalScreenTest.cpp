// Our screen on libvterm's state layer against libvterm's own screen layer, fed the same
// bytes: every cell (character, marks, width, attributes, colours) and every line that went
// to the scrollback must agree.

#include "GhosttyTerminal/TerminalScreen.h"
#include "GhosttyTerminal/TerminalScrollback.h"

#include <gtest/gtest.h>

#include <vterm.h>

#include <string>
#include <vector>

using namespace kelvra;

namespace {

// libvterm's own screen, with a scrollback it can take lines back from.
struct ReferenceTerminal {
    // Owned here and freed in the destructor, which also frees the screen obtained from it.
    VTerm* vterm;
    VTermScreen* screen;
    // Oldest line first: lines are added at the end and taken back from there. Each keeps the
    // width the screen had when it was pushed.
    std::vector<std::vector<VTermScreenCell>> scrollback;

    // Called by libvterm when a line leaves the top of the screen; user is the object registered
    // in the constructor. The cells are copied, because the buffer is libvterm's own.
    static int pushLine(int columns, const VTermScreenCell* cells, void* user)
    {
        static_cast<ReferenceTerminal*>(user)->scrollback.emplace_back(cells, cells + columns);
        return 1;
    }

    // Called by libvterm when the screen grows and can take a line back; returning 0 tells it
    // there is none.
    static int popLine(int columns, VTermScreenCell* cells, void* user)
    {
        auto& lines = static_cast<ReferenceTerminal*>(user)->scrollback;
        if (lines.empty()) {
            return 0;
        }
        const std::vector<VTermScreenCell>& line = lines.back();
        for (int column = 0; column < columns; ++column) {
            // The stored line may have another width than the screen has now. A longer one is cut;
            // a shorter one is continued with its last cell, whose colours and attributes stay
            // while the lines below blank its character. A 40 column line taken back at 60 columns
            // gets 20 such blanks.
            cells[column] = column < int(line.size()) ? line[size_t(column)] : line.back();
            if (column >= int(line.size())) {
                cells[column].chars[0] = 0;
                cells[column].width = 1;
            }
        }
        // Only now, because the line read in the loop is a reference into this vector.
        lines.pop_back();
        return 1;
    }

    ReferenceTerminal(int rows, int columns)
        : vterm(vterm_new(rows, columns))
    {
        // Static because libvterm keeps the pointer and not a copy. The slots go by position: the
        // last two are the scrollback's push and pop, and the six before them are unused here.
        static const VTermScreenCallbacks callbacks = { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pushLine, &popLine };
        vterm_set_utf8(vterm, 1);
        screen = vterm_obtain_screen(vterm);
        vterm_screen_set_callbacks(screen, &callbacks, this);
        // libvterm's screen keeps no alternate buffer unless asked to, and the alternate screen
        // case needs one to compare with.
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
    }
    ~ReferenceTerminal() { vterm_free(vterm); }
};

// The screen under test with its own VTerm and scrollback, acting as its own delegate. It counts
// the lines that move to and from the scrollback and ignores the other notifications, since the
// comparisons read the cells directly.
struct OurTerminal : TerminalScreen::Delegate {
    VTerm* vterm;
    // Declared before the screen that is given it, so it is still there when the screen is
    // destroyed.
    TerminalScrollback scrollback;
    std::unique_ptr<TerminalScreen> screen;
    int pushed = 0;
    int popped = 0;

    OurTerminal(int rows, int columns)
        : vterm(vterm_new(rows, columns))
    {
        // Set before any input, as on the reference side; the test texts are UTF-8.
        vterm_set_utf8(vterm, 1);
        screen = std::make_unique<TerminalScreen>(vterm, scrollback, *this);
        screen->reset();
    }
    ~OurTerminal() { vterm_free(vterm); }

    void screenDamaged(int, int) override { }
    void screenCursorMoved(VTermPos, VTermPos, bool) override { }
    void screenPropertyChanged(VTermProp, const VTermValue&) override { }
    void screenBell() override { }
    void screenLinePushed() override { ++pushed; }
    void screenLinePopped() override { ++popped; }
};

// Translates libvterm's separate attribute fields into the flags of TerminalCell, so that both
// sides print the same number.
quint16 attributesOf(const VTermScreenCell& cell)
{
    quint16 a = 0;
    a |= cell.attrs.bold ? TerminalCell::bold : 0;
    a |= cell.attrs.italic ? TerminalCell::italic : 0;
    // The underline field holds one kind and not a set of bits, so at most one of the three flags
    // results.
    a |= cell.attrs.underline == VTERM_UNDERLINE_SINGLE ? TerminalCell::underlineSingle
        : cell.attrs.underline == VTERM_UNDERLINE_DOUBLE ? TerminalCell::underlineDouble
        : cell.attrs.underline == VTERM_UNDERLINE_CURLY  ? TerminalCell::underlineCurly
                                                         : 0;
    a |= cell.attrs.blink ? TerminalCell::blink : 0;
    a |= cell.attrs.reverse ? TerminalCell::reverse : 0;
    a |= cell.attrs.strike ? TerminalCell::strike : 0;
    a |= cell.attrs.dwl ? TerminalCell::doubleWidthLine : 0;
    a |= cell.attrs.dhl == 1 ? TerminalCell::doubleHeightTop : cell.attrs.dhl == 2 ? TerminalCell::doubleHeightBottom : 0;
    // Our cells only tell whether the font is an alternate one, so every font number except 0
    // becomes the same flag.
    a |= cell.attrs.font != 0 ? TerminalCell::alternateFont : 0;
    return a;
}

std::string colorText(const VTermColor& color)
{
    // The prefix keeps a default colour apart from a program's colour with equal components:
    // "fg:240,240,240" is not "240,240,240".
    std::string text = VTERM_COLOR_IS_DEFAULT_FG(&color) ? "fg:" : VTERM_COLOR_IS_DEFAULT_BG(&color) ? "bg:" : "";
    // Indexed colours compare by index, so a screen that resolved one to RGB too early would
    // differ: SGR 31 must read "idx1".
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        return text + "idx" + std::to_string(color.indexed.idx);
    }
    return text + std::to_string(color.rgb.red) + "," + std::to_string(color.rgb.green) + "," + std::to_string(color.rgb.blue);
}

// One cell in a form both sides can be written in; the colours and attributes of the cell a
// wide character covers are nobody's concern.
std::string describe(const VTermScreenCell& cell)
{
    // libvterm marks the second cell of a wide character with this value in place of a character.
    if (cell.chars[0] == uint32_t(-1)) {
        return "(covered)";
    }
    std::string text = "U+" + std::to_string(cell.chars[0]);
    // The list ends at a zero or when the array is full, so both are checked. The numbers are
    // decimal: an e with U+0301 reads "U+101+U+769".
    for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[0] && cell.chars[i]; ++i) {
        text += "+U+" + std::to_string(cell.chars[i]);
    }
    return text + " w" + std::to_string(int(cell.width)) + " a" + std::to_string(attributesOf(cell)) + " " + colorText(cell.fg) + " "
        + colorText(cell.bg);
}

// The same form from our side, where a covered cell is known by its width of 0.
std::string describe(const TerminalLine& line, int column)
{
    const TerminalCell cell = line.at(column);
    if (cell.width == 0) {
        return "(covered)";
    }
    std::string text = "U+" + std::to_string(cell.ch);
    const std::u32string chars = line.characters(column);
    // Starts at 1 because the first character is the cell's own, already written above.
    for (size_t i = 1; i < chars.size(); ++i) {
        text += "+U+" + std::to_string(chars[i]);
    }
    // The protected flag is taken out because attributesOf has nothing to match it with.
    return text + " w" + std::to_string(int(cell.width)) + " a" + std::to_string(cell.attributes & ~TerminalCell::protectedCell) + " "
        + colorText(cell.fg) + " " + colorText(cell.bg);
}

// A blank scrollback cell beyond what our line keeps is the blank a trimmed line implies.
std::string describeTrimmed(const TerminalLine& line, int column, const VTermScreenCell& reference)
{
    if (size_t(column) < line.cells.size()) {
        return describe(line, column);
    }
    VTermScreenCell blank = reference;
    // Only a plain blank on the default background may have been trimmed. If the reference has a
    // character, an attribute or a coloured background there, the text returned equals no
    // description of a cell, and the comparison fails.
    if (reference.chars[0] != 0 || attributesOf(reference) != 0 || !VTERM_COLOR_IS_DEFAULT_BG(&reference.bg)) {
        return "(trimmed a non-blank cell)";
    }
    return describe(blank);
}

// Compares size, screen cells, scrollback and cursor in that order. The size checks come before
// the loops, which would otherwise read outside the smaller side. The assertions stop at the first
// difference, so one shifted line does not report every cell after it.
void expectSameScreens(ReferenceTerminal& reference, OurTerminal& ours)
{
    int rows = 0;
    int columns = 0;
    vterm_get_size(reference.vterm, &rows, &columns);
    ASSERT_EQ(ours.screen->rows(), rows);
    ASSERT_EQ(ours.screen->columns(), columns);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            VTermScreenCell cell;
            vterm_screen_get_cell(reference.screen, { row, column }, &cell);
            ASSERT_EQ(describe(ours.screen->line(row), column), describe(cell)) << "row " << row << " column " << column;
        }
    }
    ASSERT_EQ(ours.scrollback.size(), int(reference.scrollback.size()));
    for (int index = 0; index < ours.scrollback.size(); ++index) {
        const std::vector<VTermScreenCell>& line = reference.scrollback[size_t(index)];
        for (int column = 0; column < int(line.size()); ++column) {
            ASSERT_EQ(describeTrimmed(ours.scrollback.line(index), column, line[size_t(column)]), describe(line[size_t(column)]))
                << "scrollback line " << index << " column " << column;
        }
    }
    VTermPos cursor {};
    VTermPos ourCursor {};
    // Each side has its own state layer, and our screen also acts on its state when the size
    // changes, so the cursors could drift apart even with equal cells.
    vterm_state_get_cursorpos(vterm_obtain_state(reference.vterm), &cursor);
    vterm_state_get_cursorpos(vterm_obtain_state(ours.vterm), &ourCursor);
    EXPECT_EQ(ourCursor.row, cursor.row);
    EXPECT_EQ(ourCursor.col, cursor.col);
}

// One write, optionally after a resize; empty bytes make a step that only resizes.
struct Step {
    std::string bytes;
    int rows = 0; // a resize to rows × columns before the bytes, when not 0
    int columns = 0;
};

// The steps run in order on the same pair of terminals, and the state carries over from one to the
// next.
struct Case {
    const char* name;
    std::vector<Step> steps;
};

std::string numberedLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\x1b[0m\r\n";
    }
    return text;
}

TEST(TerminalScreen, AgreesWithLibvtermsOwnScreen)
{
    // Several steps are used where the moment matters. The combining mark case sends U+0303 after
    // its n is already in a cell, and the shrinking case goes from 24 by 80 to 10 by 40, 20 by 60
    // and 30 by 80, with a comparison after each.
    const std::vector<Case> cases = {
        { "text that wraps and scrolls into the scrollback", { { std::string(300, 'x') + "\r\n" + numberedLines(40) } } },
        { "every attribute and colour kind",
            { { "\x1b[1mb\x1b[3mi\x1b[4mu\x1b[4:3mc\x1b[21md\x1b[5mk\x1b[7mr\x1b[9ms\x1b[11mf\x1b[0m"
                "\x1b[31;42mA\x1b[91;104mB\x1b[38;5;200;48;5;17mC\x1b[38;2;1;2;3;48;2;250;251;252mD\x1b[39;49mE\x1b[0m" } } },
        { "erase with a coloured pen", { { "abcdefghij\r\nklmnop\x1b[44m\x1b[3D\x1b[K\r\n\x1b[45mqr\x1b[1J\x1b[0m" } } },
        { "wide characters and emoji", { { "\xe6\xbc\xa2\xe5\xad\x97 ok \xf0\x9f\x98\x80!\r\n\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2x" } } },
        { "combining marks, also arriving in a later write",
            { { "e\xcc\x81 a\xcc\x88\xcc\xa3 n" }, { "\xcc\x83 done" } } },
        { "inserting and deleting characters and lines",
            { { numberedLines(10) + "\x1b[3;1Habcdef\x1b[3;2H\x1b[2@\x1b[3;4H\x1b[3P\x1b[5;1H\x1b[2L\x1b[8;1H\x1b[1M" } } },
        { "a scroll region keeps its lines out of the scrollback",
            { { numberedLines(8) + "\x1b[2;5r\x1b[5;1H" + numberedLines(6) + "\x1b[r\x1b[24;1H" + numberedLines(3) } } },
        { "reverse index at the top scrolls down", { { numberedLines(5) + "\x1b[H\x1bM\x1bMtop" } } },
        { "scroll up and down by count", { { numberedLines(12) + "\x1b[3S\x1b[2T" } } },
        { "the alternate screen keeps the main screen and never the scrollback",
            { { numberedLines(30) + "main" }, { "\x1b[?1049h\x1b[32malt" + numberedLines(30) }, { "\x1b[?1049l after" } } },
        { "selective erase spares protected cells", { { "ab\x1b[1\"qCD\x1b[0\"qef\x1b[?2K\r\n" } } },
        { "double-width and double-height lines", { { "\x1b#6wide line\r\n\x1b#3top\r\n\x1b#4bottom\r\n\x1b#5normal" } } },
        { "shrinking pushes lines out, growing takes them back",
            { { numberedLines(30) + "prompt" }, { "", 10, 40 }, { "x", 20, 60 }, { "", 30, 80 } } },
        { "a hard reset", { { numberedLines(5) + "\x1b[41m" + "\x1b" "c" + "after" } } },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ReferenceTerminal reference(24, 80);
        OurTerminal ours(24, 80);
        for (const Step& step : item.steps) {
            if (step.rows > 0) {
                vterm_set_size(reference.vterm, step.rows, step.columns);
                vterm_screen_flush_damage(reference.screen);
                // Our side is resized through the screen and not through the VTerm, because the
                // screen has work of its own to do around a size change.
                ours.screen->setSize(step.rows, step.columns);
            }
            vterm_input_write(reference.vterm, step.bytes.data(), step.bytes.size());
            vterm_input_write(ours.vterm, step.bytes.data(), step.bytes.size());
            ours.screen->flushDamage();
            expectSameScreens(reference, ours);
            // A failed assertion in the helper returns only from the helper. Without this check,
            // the later steps would go on comparing terminals that already differ.
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST(TerminalScreen, ReportsChangedRowsOnceAndLinesAsTheyMove)
{
    // Keeps the reported row ranges. While the base class is being constructed, calls still go to
    // its empty override, so the list is not touched before it exists.
    struct Recorder : OurTerminal {
        using OurTerminal::OurTerminal;
        std::vector<std::pair<int, int>> damage;
        void screenDamaged(int start, int end) override { damage.emplace_back(start, end); }
    } terminal(5, 20);
    // Reports whatever the reset in the constructor changed, so that the ranges counted below come
    // from the text alone.
    terminal.screen->flushDamage();
    terminal.damage.clear();

    const std::string text = "a\r\nb\x1b[4;1Hc";
    vterm_input_write(terminal.vterm, text.data(), text.size());
    terminal.screen->flushDamage();
    // Rows 0, 1 and 3 were written. They come as one range with an exclusive end, which also takes
    // in the untouched row 2.
    EXPECT_EQ(terminal.damage, (std::vector<std::pair<int, int>> { { 0, 4 } }));
    terminal.screen->flushDamage();
    EXPECT_EQ(terminal.damage.size(), 1u) << "nothing changed since";

    const std::string more = numberedLines(7);
    vterm_input_write(terminal.vterm, more.data(), more.size());
    // The cursor is in row index 3 of 5: the first line end moves it to the last row, and each of
    // the other six pushes a line out.
    EXPECT_EQ(terminal.pushed, 6) << "seven line ends from the fourth row";
    EXPECT_EQ(terminal.scrollback.size(), 6);
    // Three rows more take three lines back, which leaves three of the six in the scrollback.
    terminal.screen->setSize(8, 20);
    EXPECT_EQ(terminal.popped, 3);
    EXPECT_EQ(terminal.scrollback.size(), 3);
}

// Where libvterm's screen would keep a wide character in one cell beside what was written
// over, deleted or erased from its other half, ours leaves no half of it (drawn, it would
// overlap its neighbour).
TEST(TerminalScreen, AWideCharacterWrittenOverInHalfIsGone)
{
    OurTerminal terminal(3, 10);
    // Two wide characters fill columns 0 to 3. The x lands on the second half of the first one and
    // the y on the first half of the second one, so columns 0 and 3 lose their partners and must
    // be blanks of width 1.
    const std::string text = "\xe6\xbc\xa2\xe5\xad\x97\x1b[1;2Hx\x1b[1;3Hy";
    vterm_input_write(terminal.vterm, text.data(), text.size());
    const TerminalLine& line = terminal.screen->line(0);
    const std::vector<std::pair<char32_t, int>> expected { { 0, 1 }, { U'x', 1 }, { U'y', 1 }, { 0, 1 } };
    for (size_t column = 0; column < expected.size(); ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(line.cells[column].ch, expected[column].first);
        EXPECT_EQ(line.cells[column].width, expected[column].second);
    }

    // Deleting or erasing from the covered cell leaves no half of the character either.
    for (const std::string& cut : { std::string("\x1b[1;2H\x1b[P"), std::string("\x1b[1;2H\x1b[K") }) {
        OurTerminal terminal(3, 10);
        // The wide character covers columns 0 and 1. Both cuts start from column 1, its covered
        // half: one deletes a character, the other erases to the end of the line. The literal is
        // split because a and b are hex digits.
        const std::string bytes = "\xe6\xbc\xa2" "ab" + cut;
        vterm_input_write(terminal.vterm, bytes.data(), bytes.size());
        const TerminalLine& cutLine = terminal.screen->line(0);
        EXPECT_EQ(cutLine.cells[0].ch, 0u);
        EXPECT_EQ(cutLine.cells[0].width, 1);
        EXPECT_EQ(cutLine.cells[1].width, 1);
    }

    // A wide character over halves of two others leaves neither of them.
    {
        OurTerminal terminal(3, 10);
        // The third wide character is written at column 1 and covers columns 1 and 2, one half of
        // each of the others. Columns 0 and 3 become blanks, and column 2 is the new character's
        // covered cell, with width 0.
        const std::string bytes = "\xe6\xbc\xa2\xe5\xad\x97\x1b[1;2H\xe6\xbc\xa2";
        vterm_input_write(terminal.vterm, bytes.data(), bytes.size());
        const TerminalLine& overLine = terminal.screen->line(0);
        const std::vector<std::pair<char32_t, int>> over { { 0, 1 }, { U'\u6f22', 2 }, { 0, 0 }, { 0, 1 } };
        for (size_t column = 0; column < over.size(); ++column) {
            SCOPED_TRACE(column);
            EXPECT_EQ(overLine.cells[column].ch, over[column].first);
            EXPECT_EQ(overLine.cells[column].width, over[column].second);
        }
    }

    // A line taken back from the scrollback onto a narrower screen is cut the same way.
    {
        OurTerminal terminal(2, 12);
        // The wide character sits in columns 9 and 10 of 12. On two rows the first line end only
        // moves the cursor and the next two push lines out, the one with the letters first.
        const std::string bytes = std::string(9, 'a') + "\xe6\xbc\xa2\r\n\r\n\r\n";
        vterm_input_write(terminal.vterm, bytes.data(), bytes.size());
        // Ten columns end between the two halves. The line is in the scrollback at this point, so
        // the cut has to be made when the growth below brings it back.
        terminal.screen->setSize(2, 10);
        terminal.screen->setSize(6, 10);
        ASSERT_GE(terminal.popped, 1);
        bool found = false;
        for (int row = 0; row < terminal.screen->rows(); ++row) {
            const TerminalLine& pulled = terminal.screen->line(row);
            // The line is searched for by its first letter, so the test does not rely on the row
            // it comes back to.
            if (pulled.cells[0].ch == U'a') {
                found = true;
                EXPECT_EQ(pulled.cells[9].ch, 0u);
                EXPECT_EQ(pulled.cells[9].width, 1);
            }
        }
        // Without this the test would pass even if the line never came back.
        EXPECT_TRUE(found);
    }

    OurTerminal narrowed(3, 12);
    // The same line, but still on the screen when it is narrowed: columns 0 to 9 stay, and column
    // 9 held the first half.
    const std::string edge = std::string(9, 'a') + "\xe6\xbc\xa2";
    vterm_input_write(narrowed.vterm, edge.data(), edge.size());
    narrowed.screen->setSize(3, 10);
    ASSERT_EQ(narrowed.screen->line(0).cells.size(), 10u);
    EXPECT_EQ(narrowed.screen->line(0).cells[9].ch, 0u) << "narrowing cut the wide character at the edge";
    EXPECT_EQ(narrowed.screen->line(0).cells[9].width, 1);
}

// A program's scroll region that no longer fits after the screen shrank is dropped, so the
// next line feed scrolls the whole screen (libvterm alone moved a negative number of rows).
TEST(TerminalScreen, AScrollRegionThatNoLongerFitsIsDroppedAndTheCursorStays)
{
    OurTerminal terminal(10, 20);
    // The margins are rows 4 to 9, and the x in row 9, column 3 leaves the cursor at column index
    // 3. On three rows even the top margin lies below the screen.
    const std::string region = "\x1b[4;9r\x1b[9;3Hx";
    vterm_input_write(terminal.vterm, region.data(), region.size());
    terminal.screen->setSize(3, 20);
    VTermPos cursor {};
    vterm_state_get_cursorpos(vterm_obtain_state(terminal.vterm), &cursor);
    // Read before the next write moves the cursor.
    const int row = cursor.row;
    EXPECT_EQ(cursor.col, 3);
    // From any of the three rows, three line feeds reach the last row and scroll at least once, so
    // "end" has to start in row index 2 if the whole screen scrolls.
    const std::string more = "\r\n\r\n\r\nend";
    vterm_input_write(terminal.vterm, more.data(), more.size());
    EXPECT_EQ(terminal.screen->line(2).cells[0].ch, U'e');
    EXPECT_GE(row, 0);
}

// Whatever a program left behind (margins, a double-width line, a cursor libvterm put off
// the screen), after a size change the cursor is on the new screen and every row holds one
// cell per column, so the next write moves nothing from outside it.
TEST(TerminalScreen, ASizeChangeLeavesTheCursorAndMarginsOnTheScreen)
{
    // Each case leaves something behind, changes the size and then writes sequences that move
    // cells by the old margins or widths. A double-width line has half the columns, which on a
    // one-column screen is none at all.
    const std::vector<Case> cases = {
        { "a double-width line on a one-column screen, widened, then an insert",
            { { "", 8, 1 }, { "\x1b[4h\x1b#6\x1b[l" }, { "", 8, 8 }, { "0" } } },
        { "left and right margins, narrowed past them",
            { { "\x1b[?69h\x1b[5;15s\x1b[1;10H" }, { "", 6, 4 },
                { "ab\x1b[S\x1b[T\x1b[L\x1b[M\x1b[@\x1b[P\r\n\n\n\n\n\n\n" } } },
        { "left and right margins kept while their mode was off",
            { { "\x1b[?69h\x1b[5;15s\x1b[?69l" }, { "", 6, 4 }, { "\x1b[?69hab\x1b[@\x1b[P\x1b[S\x1b[4hcd" } } },
        { "a scroll region, narrowed and made shorter",
            { { "\x1b[2;5r\x1b[5;18H" }, { "", 3, 3 }, { "\x1b[4hxyz\x1b[L\r\n\n\n\x1bM\x1bM\x1bM" } } },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        OurTerminal terminal(6, 20);
        for (const Step& step : item.steps) {
            if (step.rows > 0) {
                terminal.screen->setSize(step.rows, step.columns);
                VTermPos cursor {};
                vterm_state_get_cursorpos(vterm_obtain_state(terminal.vterm), &cursor);
                // Checked before the step's bytes are written, since a write could bring a stray
                // cursor back and hide it.
                EXPECT_TRUE(cursor.row >= 0 && cursor.row < step.rows && cursor.col >= 0 && cursor.col < step.columns)
                    << cursor.row << ',' << cursor.col << " on " << step.rows << 'x' << step.columns;
            }
            vterm_input_write(terminal.vterm, step.bytes.data(), step.bytes.size());
            terminal.screen->flushDamage();
            for (int row = 0; row < terminal.screen->rows(); ++row) {
                // Lines that are scrolled, inserted or taken over a size change must all have the
                // new width; code that indexes by column relies on it.
                ASSERT_EQ(int(terminal.screen->line(row).cells.size()), terminal.screen->columns()) << row;
            }
        }
    }
}

// A line that keeps being rewritten with combining marks never runs out of room for them.
TEST(TerminalScreen, MarksOfCellsWrittenOverAreReused)
{
    OurTerminal terminal(3, 10);
    for (int i = 0; i < 400; ++i) {
        // The carriage return goes back to column 0, so every round writes over both cells and
        // their marks. The literal is split because b is a hex digit.
        const std::string text = "\ra\xcc\x81" "b\xcc\x82";
        vterm_input_write(terminal.vterm, text.data(), text.size());
    }
    const TerminalLine& line = terminal.screen->line(0);
    EXPECT_EQ(line.characters(0), U"a\u0301");
    EXPECT_EQ(line.characters(1), U"b\u0302");
    // 800 marks were written but only two are in use, so the limit holds only if the room of
    // overwritten cells is used again.
    EXPECT_LE(line.extras.size(), 255u);
}

} // namespace
