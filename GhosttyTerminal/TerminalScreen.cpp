/*
 * Applies libvterm's state callbacks to two grids of cells, one for the main and one for the
 * alternate screen. Input written to the VTerm comes back through the callback table, whose
 * entries forward to the screen passed as the user pointer. The handlers change the grid shown
 * now, paint with the shared pen and widen one pending range of changed rows, which reaches the
 * delegate when flushDamage runs. Whole rows leaving the top of the main grid go to the
 * scrollback, and a main screen that grows takes them back. The row and column counts change
 * inside the resize callback, so setSize goes through libvterm.
 */
#include "GhosttyTerminal/TerminalScreen.h"

#include "GhosttyTerminal/TerminalScrollback.h"

#include <QString>

#include <algorithm>
#include <cstdlib>

namespace kelvra {

namespace {

// The pointer is the `this` that the constructor registers, and that scrollRect hands to
// vterm_scroll_rect, so the cast gets the same object back.
TerminalScreen* self(void* user)
{
    return static_cast<TerminalScreen*>(user);
}

// The entries are matched by position, so their order must be that of the fields in
// VTermStateCallbacks. Lambdas without captures convert to the plain function pointers that the C
// interface takes.
const VTermStateCallbacks stateCallbacks = {
    [](VTermGlyphInfo* info, VTermPos pos, void* user) { return self(user)->putGlyph(*info, pos); },
    [](VTermPos pos, VTermPos oldPos, int visible, void* user) { return self(user)->moveCursor(pos, oldPos, visible); },
    [](VTermRect rect, int downward, int rightward, void* user) { return self(user)->scrollRect(rect, downward, rightward); },
    [](VTermRect dest, VTermRect src, void* user) { return self(user)->moveRect(dest, src); },
    [](VTermRect rect, int selective, void* user) { return self(user)->erase(rect, selective != 0); },
    [](void* user) { return self(user)->initPen(); },
    [](VTermAttr attribute, VTermValue* value, void* user) { return self(user)->setPenAttribute(attribute, *value); },
    [](VTermProp prop, VTermValue* value, void* user) { return self(user)->setTermProp(prop, *value); },
    [](void* user) { return self(user)->bell(); },
    [](int rows, int columns, VTermPos* delta, void* user) { return self(user)->resize(rows, columns, delta); },
    [](int row, const VTermLineInfo* info, const VTermLineInfo* oldInfo, void* user) {
        return self(user)->setLineInfo(row, *info, *oldInfo);
    },
};

// The bits that describe a whole line rather than one character; setLineInfo clears them as a
// group before it sets the new ones.
constexpr quint16 lineAttributes = TerminalCell::doubleWidthLine | TerminalCell::doubleHeightTop | TerminalCell::doubleHeightBottom;

// Height 1 is the top half, 2 the bottom half, and other values add no height bit. A double-width
// line with height 2 gives doubleWidthLine | doubleHeightBottom.
quint16 lineAttributesOf(bool doubleWidth, unsigned doubleHeight)
{
    return quint16((doubleWidth ? TerminalCell::doubleWidthLine : 0)
        | (doubleHeight == 1 ? TerminalCell::doubleHeightTop : doubleHeight == 2 ? TerminalCell::doubleHeightBottom : 0));
}

void setFlag(quint16& attributes, quint16 flag, bool on)
{
    attributes = on ? quint16(attributes | flag) : quint16(attributes & ~flag);
}

} // namespace

TerminalScreen::TerminalScreen(VTerm* vterm, TerminalScrollback& scrollback, Delegate& delegate)
    : m_vterm(vterm)
    , m_state(vterm_obtain_state(vterm))
    , m_scrollback(scrollback)
    , m_delegate(delegate)
{
    // The grids get their size before the callbacks are installed, so a handler finds rows to
    // index from its first call.
    vterm_get_size(vterm, &m_rows, &m_columns);
    for (Grid& grid : m_buffers) {
        resizeGrid(grid, m_rows, m_columns);
    }
    // libvterm keeps this address, so the object has to stay where it is; the deleted copy
    // operations help to ensure that.
    vterm_state_set_callbacks(m_state, &stateCallbacks, this);
}

void TerminalScreen::reset()
{
    vterm_state_reset(m_state, 1);
    // Changes made through the callbacks during the reset are only pending, so they are reported
    // here and do not wait for the next flush.
    flushDamage();
}

void TerminalScreen::setSize(int rows, int columns)
{
    // Read before vterm_set_size, because the resize callback it triggers overwrites m_rows.
    const bool shrinks = rows < m_rows;
    vterm_set_size(m_vterm, rows, columns);
    // libvterm keeps a scroll region that no longer fits a smaller screen, and its next
    // scroll then moves a negative number of line records. It also keeps a cursor left of
    // the screen: a double-width line on a one-column screen puts it at column -1, and once
    // the screen widens the next insert moves cells from there. The region goes back to the
    // whole screen, as terminals do when their size changes, and the cursor stays put or
    // comes back onto the screen.
    VTermPos cursor;
    vterm_state_get_cursorpos(m_state, &cursor);
    // Both sizes must be at least 1, since std::clamp needs an upper bound that is not below the
    // lower one.
    const int row = std::clamp(cursor.row, 0, rows - 1);
    const int column = std::clamp(cursor.col, 0, columns - 1);
    if (shrinks || row != cursor.row || column != cursor.col) {
        // The sequence counts from 1 while the cursor counts from 0: a cursor at row 4, column -1
        // is clamped to column 0 and sent as 5;1. The region comes first because setting margins
        // homes the cursor on a standard terminal, and the second sequence then puts it in place.
        const std::string reset = "\x1b[r\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
        vterm_input_write(m_vterm, reset.data(), reset.size());
    }
}

void TerminalScreen::setConcealed(bool concealed)
{
    // Only the pen changes; cells already on the screen keep the flag they were written with.
    setFlag(m_pen.attributes, TerminalCell::concealed, concealed);
}

void TerminalScreen::repeatLastCharacter(int count)
{
    if (m_lastCharacter.empty()) {
        return;
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(m_state, &cursor);
    // Counts whole characters up to the right edge. With 80 columns, the cursor at 75 and a
    // character 2 wide, (80 - 75) / 2 gives 2, so a request for 10 writes 2 and nothing wraps.
    const int fits = (m_columns - cursor.col) / std::max(1, m_lastCharacterWidth);
    const QByteArray utf8 = QString::fromUcs4(m_lastCharacter.data(), qsizetype(m_lastCharacter.size())).toUtf8();
    const QByteArray repeated = utf8.repeated(std::clamp(count, 0, fits));
    // Written as input, the text takes the same path as program output: libvterm moves the cursor
    // and calls putGlyph for the cells.
    vterm_input_write(m_vterm, repeated.constData(), size_t(repeated.size()));
}

void TerminalScreen::flushDamage()
{
    if (m_damageEnd > m_damageStart) {
        // The range is emptied before the delegate is called, so damage added during that call
        // starts a new range and is not lost.
        const int start = std::exchange(m_damageStart, 0);
        const int end = std::exchange(m_damageEnd, 0);
        m_delegate.screenDamaged(start, end);
    }
}

// Keeps one range that spans all pending changes: [2, 4) followed by [10, 11) becomes [2, 11),
// with the untouched rows between included.
void TerminalScreen::damage(int startRow, int endRow)
{
    // An empty range is replaced, not merged; taking the minimum with its start of 0 would stretch
    // the damage up to the top row.
    if (m_damageEnd <= m_damageStart) {
        m_damageStart = startRow;
        m_damageEnd = endRow;
        return;
    }
    m_damageStart = std::min(m_damageStart, startRow);
    m_damageEnd = std::max(m_damageEnd, endRow);
}

// The parameter hides the mask of the same name above. Flags such as bold stay on the pen and are
// not copied to the blank.
TerminalCell TerminalScreen::erased(quint16 lineAttributes) const
{
    TerminalCell cell;
    cell.fg = m_pen.fg;
    cell.bg = m_pen.bg;
    cell.attributes = lineAttributes;
    return cell;
}

void TerminalScreen::eraseRow(TerminalLine& line) const
{
    // Assigning also restores the full width, which a row needs when its storage came back from
    // the scrollback empty or with another length.
    line.cells.assign(size_t(m_columns), erased());
    line.extras.clear();
}

void TerminalScreen::resizeGrid(Grid& grid, int rows, int columns) const
{
    grid.resize(size_t(rows));
    for (TerminalLine& line : grid) {
        // Cells are added or cut at the right edge. Cutting to 80 columns can split a wide
        // character that began at column 79, and the mending then blanks its remaining half.
        line.cells.resize(size_t(columns), erased());
        mendWideCharacters(line);
    }
}

// Half a wide character is no character: one that lost the cell it covers, or a covered
// cell that lost its character, becomes a blank of the same colours.
void TerminalScreen::mendWideCharacters(TerminalLine& line, int from, int to)
{
    std::vector<TerminalCell>& cells = line.cells;
    // The range is cut to the line, so callers may pass a start of -1 or an end past the last
    // column. Neighbours outside the range are looked at but not changed.
    const size_t end = std::min(size_t(std::max(to, 0)), cells.size());
    for (size_t column = size_t(std::max(from, 0)); column < end; ++column) {
        TerminalCell& cell = cells[column];
        // Widths are 2 for a wide character, 0 for the cell it covers and 1 otherwise. Writing a
        // narrow character over the right half turns 2, 0 into 2, 1, and the first cell is then
        // blanked. Going left to right matters: a wide cell just reset to 1 no longer counts as
        // the owner of the cell after it.
        const bool orphanWide = cell.width == 2 && (column + 1 >= cells.size() || cells[column + 1].width != 0);
        const bool orphanCovered = cell.width == 0 && (column == 0 || cells[column - 1].width != 2);
        if (orphanWide || orphanCovered) {
            cell.ch = 0;
            cell.width = 1;
            cell.extra = 0;
        }
    }
}

bool TerminalScreen::isRowEmpty(const TerminalLine& line) const
{
    // Only the character counts: a cell erased in some colour is empty, but a written space is
    // not.
    return std::all_of(line.cells.begin(), line.cells.end(), [](const TerminalCell& cell) { return cell.ch == 0; });
}

// Stores the combining marks of a cell in its line. `extra` is the slot number in `extras` counted
// from 1, with 0 for no marks, and it is stored as quint8, which limits a line to 255 slots. The
// marks end at the first zero.
void TerminalScreen::setMarks(TerminalLine& line, TerminalCell& cell, const uint32_t* marks)
{
    if (marks[0] == 0) {
        // The slot itself stays in `extras`, unreferenced, until the line is cleared or its slots
        // are renumbered.
        cell.extra = 0;
        return;
    }
    std::u32string text;
    // One entry fewer than VTERM_MAX_CHARS_PER_CELL is read, because putGlyph passes the array
    // from its second entry on.
    for (int i = 0; i + 1 < VTERM_MAX_CHARS_PER_CELL && marks[i] != 0; ++i) {
        text.push_back(char32_t(marks[i]));
    }
    // A cell that already has a slot writes over it, so putting glyphs with marks on one cell
    // again and again does not use up the slots.
    if (cell.extra != 0 && cell.extra <= line.extras.size()) {
        line.extras[cell.extra - 1] = std::move(text);
        return;
    }
    if (line.extras.size() >= 255) {
        // Marks of cells written over since are dropped, and the live ones renumbered.
        std::vector<std::u32string> live;
        for (TerminalCell& other : line.cells) {
            if (other.extra != 0 && other.extra <= line.extras.size() && &other != &cell) {
                live.push_back(std::move(line.extras[other.extra - 1]));
                // The size after the append is the new number counted from 1. If three other cells
                // still hold marks, they become 1 to 3 and the new text gets slot 4.
                other.extra = quint8(live.size());
            }
        }
        line.extras = std::move(live);
        // With 255 slots still in use there is no number left, so the character is kept and its
        // marks are dropped.
        if (line.extras.size() >= 255) {
            cell.extra = 0;
            return;
        }
    }
    line.extras.push_back(std::move(text));
    cell.extra = quint8(line.extras.size());
}

int TerminalScreen::putGlyph(const VTermGlyphInfo& info, VTermPos pos)
{
    if (pos.row < 0 || pos.row >= m_rows || pos.col < 0 || pos.col >= m_columns) {
        return 0;
    }
    TerminalLine& line = current()[size_t(pos.row)];
    // A character 2 wide in the last column is stored with width 1, so the loop below stays inside
    // the row.
    const int width = std::clamp(info.width, 1, m_columns - pos.col);
    TerminalCell& cell = line.cells[size_t(pos.col)];
    // Has to be read before the cell is overwritten, since it decides whether a neighbour may have
    // lost its other half.
    const bool partOfWide = cell.width != 1;
    cell.ch = char32_t(info.chars[0]);
    cell.fg = m_pen.fg;
    cell.bg = m_pen.bg;
    cell.width = quint8(width);
    cell.attributes = quint16(m_pen.attributes | lineAttributesOf(info.dwl, info.dhl)
        | (info.protected_cell ? TerminalCell::protectedCell : 0));
    // For an empty glyph the array itself is passed, whose leading zero makes setMarks clear the
    // marks. `extra` must still hold the old slot here so that it can be reused.
    setMarks(line, cell, info.chars[0] != 0 ? info.chars + 1 : info.chars);
    for (int column = pos.col + 1; column < pos.col + width; ++column) {
        TerminalCell& covered = line.cells[size_t(column)];
        // The covered cell takes the colours and attributes of the character, but not its slot
        // number, so the marks belong to the first cell alone.
        covered = cell;
        covered.ch = 0;
        covered.width = 0;
        covered.extra = 0;
    }
    // Remembered with its marks for repeatLastCharacter; an empty glyph leaves the earlier
    // character in place.
    if (info.chars[0] != 0) {
        m_lastCharacter.clear();
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && info.chars[i] != 0; ++i) {
            m_lastCharacter.push_back(char32_t(info.chars[i]));
        }
        m_lastCharacterWidth = width;
    }
    // For a character 2 wide at column 10 the range is columns 9 to 12: column 9 may have lost its
    // right half, and column 12 its left.
    if (partOfWide || width > 1) {
        // A wide character written over in part leaves no half of itself behind.
        mendWideCharacters(line, pos.col - 1, pos.col + width + 1);
    }
    damage(pos.row, pos.row + 1);
    return 1;
}

int TerminalScreen::moveCursor(VTermPos pos, VTermPos oldPos, int visible)
{
    // Passed on at once, while damage waits for a flush, so the delegate can learn of the cursor
    // before it learns of the rows it moved over.
    m_delegate.screenCursorMoved(pos, oldPos, visible != 0);
    return 1;
}

int TerminalScreen::scrollRect(VTermRect rect, int downward, int rightward)
{
    rect.start_row = std::max(rect.start_row, 0);
    rect.start_col = std::max(rect.start_col, 0);
    rect.end_row = std::min(rect.end_row, m_rows);
    rect.end_col = std::min(rect.end_col, m_columns);
    if (rect.start_row >= rect.end_row || rect.start_col >= rect.end_col || (downward == 0 && rightward == 0)) {
        return 1;
    }
    // When the distance reaches the size of the area, none of its content remains, so it is simply
    // erased. This also keeps the rotations in scrollRows within their range.
    if (std::abs(downward) >= rect.end_row - rect.start_row || std::abs(rightward) >= rect.end_col - rect.start_col) {
        return erase(rect, false);
    }
    // Rows of full width can move by swapping their storage; areas with side margins or a sideways
    // shift need the cells copied.
    if (rightward == 0 && rect.start_col == 0 && rect.end_col == m_columns) {
        scrollRows(rect.start_row, rect.end_row, downward);
        return 1;
    }
    // libvterm splits the scroll into a move and the erasing of what was uncovered, and calls back
    // into moveRect and erase, which record the damage.
    vterm_scroll_rect(rect, downward, rightward, stateCallbacks.moverect, stateCallbacks.erase, this);
    return 1;
}

// Whole rows move as they are; the rows that leave the top of the main screen go to the
// scrollback, and the storage the scrollback gives back becomes the new rows.
void TerminalScreen::scrollRows(int startRow, int endRow, int downward)
{
    Grid& grid = current();
    const auto start = grid.begin() + startRow;
    const auto end = grid.begin() + endRow;
    if (downward > 0) {
        if (startRow == 0 && !m_alternate) {
            // This has to run before the rotation, because pushRecycling swaps storage within the
            // row. Going from the top down makes the lowest of these rows the newest line.
            for (int row = 0; row < downward; ++row) {
                m_scrollback.pushRecycling(grid[size_t(row)]);
                m_delegate.screenLinePushed();
            }
        }
        // A positive distance moves text up. With five rows and a distance of 2, rows 2 to 4
        // become 0 to 2, and the old rows 0 and 1 land at 3 and 4, where they are blanked.
        std::rotate(start, start + downward, end);
        for (auto row = end - downward; row != end; ++row) {
            eraseRow(*row);
        }
    } else {
        // `downward` is negative here, so `end + downward` is the first of the rows pushed out at
        // the bottom; they are turned round to the top and blanked.
        std::rotate(start, end + downward, end);
        for (auto row = start; row != start - downward; ++row) {
            eraseRow(*row);
        }
    }
    damage(startRow, endRow);
}

int TerminalScreen::moveRect(VTermRect dest, VTermRect src)
{
    Grid& grid = current();
    const int height = dest.end_row - dest.start_row;
    const int width = dest.end_col - dest.start_col;
    // In the order that never reads a cell already written.
    const bool down = dest.start_row > src.start_row;
    const bool right = dest.start_col > src.start_col;
    for (int i = 0; i < height; ++i) {
        // Moving rows 0 to 2 down by one visits offsets 2, 1, 0, so row 2 is copied to row 3
        // before row 1 is written over it.
        const int offset = down ? height - 1 - i : i;
        TerminalLine& from = grid[size_t(src.start_row + offset)];
        TerminalLine& to = grid[size_t(dest.start_row + offset)];
        for (int j = 0; j < width; ++j) {
            const int column = right ? width - 1 - j : j;
            TerminalCell& target = to.cells[size_t(dest.start_col + column)];
            const TerminalCell& source = from.cells[size_t(src.start_col + column)];
            // A slot number is valid only within its own line. Inside one row the cell is copied
            // with its number; between rows the number is cleared, or the marks are stored anew in
            // the target line.
            if (&from == &to || source.extra == 0 || source.extra > from.extras.size()) {
                target = source;
                if (&from != &to) {
                    target.extra = 0;
                }
                continue;
            }
            // The array starts as zeros and at most all but one entry is filled, so setMarks finds
            // the end of the text.
            uint32_t marks[VTERM_MAX_CHARS_PER_CELL] = {};
            const std::u32string& text = from.extras[source.extra - 1];
            std::copy_n(text.begin(), std::min<size_t>(text.size(), VTERM_MAX_CHARS_PER_CELL - 1), marks);
            // The target's own slot survives the copy, so setMarks can write over it before it
            // needs a new one.
            const quint8 slot = target.extra;
            target = source;
            target.extra = slot;
            setMarks(to, target, marks);
        }
    }
    // Full-width rows moved without a sideways shift cannot split a wide character, so they skip
    // this pass.
    if (dest.start_col > 0 || dest.end_col < m_columns || src.start_col != dest.start_col) {
        for (int row = dest.start_row; row < dest.end_row; ++row) {
            mendWideCharacters(grid[size_t(row)]);
        }
    }
    damage(dest.start_row, dest.end_row);
    return 1;
}

int TerminalScreen::erase(VTermRect rect, bool selective)
{
    Grid& grid = current();
    const int endRow = std::min(rect.end_row, m_rows);
    const int endColumn = std::min(rect.end_col, m_columns);
    for (int row = std::max(rect.start_row, 0); row < endRow; ++row) {
        // The blank carries the line's double-width and double-height bits, so an erase does not
        // turn the line back to normal size.
        const VTermLineInfo* info = vterm_state_get_lineinfo(m_state, row);
        const TerminalCell blank = erased(info ? lineAttributesOf(info->doublewidth, info->doubleheight) : 0);
        TerminalLine& line = grid[size_t(row)];
        for (int column = std::max(rect.start_col, 0); column < endColumn; ++column) {
            TerminalCell& cell = line.cells[size_t(column)];
            if (!selective || !(cell.attributes & TerminalCell::protectedCell)) {
                cell = blank;
            }
        }
        // A full erase leaves no cell that refers to the marks. A selective one may leave
        // protected cells that do, so the marks stay. An erase of part of a row can cut a wide
        // character in two.
        if (rect.start_col <= 0 && endColumn == m_columns) {
            if (!selective) {
                line.extras.clear();
            }
        } else {
            mendWideCharacters(line);
        }
    }
    damage(rect.start_row, endRow);
    return 1;
}

int TerminalScreen::initPen()
{
    m_pen = TerminalCell::blank();
    return 1;
}

int TerminalScreen::setPenAttribute(VTermAttr attribute, const VTermValue& value)
{
    quint16& attributes = m_pen.attributes;
    switch (attribute) {
    case VTERM_ATTR_BOLD:
        setFlag(attributes, TerminalCell::bold, value.boolean);
        break;
    case VTERM_ATTR_UNDERLINE:
        // The old style is cleared first so that two styles never mix; a style not listed here
        // ends as no underline.
        attributes &= quint16(~TerminalCell::underlineMask);
        attributes |= value.number == VTERM_UNDERLINE_SINGLE ? TerminalCell::underlineSingle
            : value.number == VTERM_UNDERLINE_DOUBLE         ? TerminalCell::underlineDouble
            : value.number == VTERM_UNDERLINE_CURLY          ? TerminalCell::underlineCurly
                                                             : 0;
        break;
    case VTERM_ATTR_ITALIC:
        setFlag(attributes, TerminalCell::italic, value.boolean);
        break;
    case VTERM_ATTR_BLINK:
        setFlag(attributes, TerminalCell::blink, value.boolean);
        break;
    case VTERM_ATTR_REVERSE:
        setFlag(attributes, TerminalCell::reverse, value.boolean);
        break;
    case VTERM_ATTR_STRIKE:
        setFlag(attributes, TerminalCell::strike, value.boolean);
        break;
    case VTERM_ATTR_FONT:
        // All fonts other than 0 share one flag, so the font number itself is not kept.
        setFlag(attributes, TerminalCell::alternateFont, value.number != 0);
        break;
    case VTERM_ATTR_FOREGROUND:
        m_pen.fg = value.color;
        break;
    case VTERM_ATTR_BACKGROUND:
        m_pen.bg = value.color;
        break;
    default:
        return 0;
    }
    return 1;
}

int TerminalScreen::setTermProp(VTermProp prop, const VTermValue& value)
{
    // Changing the flag switches the grid that current() returns. No cells are copied, so the main
    // screen shows its old rows again on return.
    if (prop == VTERM_PROP_ALTSCREEN && bool(value.boolean) != m_alternate) {
        m_alternate = value.boolean;
        // Turning it on erases the alternate screen, which marks it.
        if (!m_alternate) {
            damage(0, m_rows);
        }
    }
    // Sent after the flag has changed, so a delegate that asks isAlternate() gets the new answer.
    m_delegate.screenPropertyChanged(prop, value);
    return 1;
}

int TerminalScreen::bell()
{
    m_delegate.screenBell();
    return 1;
}

// Works in a fixed order: surplus rows scroll off while the grid has its old height, then both
// grids change size, then lines come back from the scrollback. `delta` tells libvterm how many
// rows the cursor moved along with the text.
int TerminalScreen::resize(int rows, int columns, VTermPos* delta)
{
    if (!m_alternate && rows < m_rows) {
        // The lines below the cursor that hold nothing are dropped first; what still does
        // not fit scrolls into the scrollback.
        VTermPos cursor;
        vterm_state_get_cursorpos(m_state, &cursor);
        int firstBlankRow = rows;
        // From 24 rows to 20, with the cursor on row 21 and blank rows below it, the scan stops at
        // 21 and firstBlankRow is 22. Two rows scroll off, and the cursor ends on row 19, the new
        // last row.
        for (int row = m_rows - 1; row >= rows; --row) {
            if (!isRowEmpty(current()[size_t(row)]) || row == cursor.row) {
                firstBlankRow = row + 1;
                break;
            }
        }
        if (firstBlankRow > rows) {
            scrollRows(0, m_rows, firstBlankRow - rows);
            delta->row -= firstBlankRow - rows;
        }
    }
    // The hidden grid is resized too, so that switching screens finds rows of the current size.
    for (Grid& grid : m_buffers) {
        resizeGrid(grid, rows, columns);
    }
    // Needs the old m_rows, so it comes before the assignment. It is negative when the screen
    // shrinks, and the loop below then does not run.
    const int grown = rows - m_rows;
    m_rows = rows;
    m_columns = columns;
    Grid& grid = current();
    for (int pulled = 0; !m_alternate && pulled < grown; ++pulled) {
        TerminalLine line;
        if (!m_scrollback.pop(line)) {
            break;
        }
        // Each pull brings one of the rows added at the bottom to the top and replaces it with the
        // newest stored line. If the screen grows by 3 and two lines are stored, both return and
        // one blank row stays at the bottom.
        std::rotate(grid.begin(), grid.end() - 1, grid.end());
        // Stored lines were trimmed and may date from another width, so they are brought to the
        // present one.
        line.cells.resize(size_t(columns), erased());
        mendWideCharacters(line);
        grid.front() = std::move(line);
        m_delegate.screenLinePopped();
        ++delta->row;
    }
    damage(0, m_rows);
    return 1;
}

int TerminalScreen::setLineInfo(int row, const VTermLineInfo& info, const VTermLineInfo& oldInfo)
{
    if (row < 0 || row >= m_rows
        || (info.doublewidth == oldInfo.doublewidth && info.doubleheight == oldInfo.doubleheight)) {
        return 1;
    }
    const quint16 attributes = lineAttributesOf(info.doublewidth, info.doubleheight);
    for (TerminalCell& cell : current()[size_t(row)].cells) {
        // Only the line bits are replaced; bold, colours and protection stay as written.
        cell.attributes = quint16((cell.attributes & ~lineAttributes) | attributes);
    }
    damage(row, row + 1);
    // With 80 columns this erases columns 40 to 79, protected cells included.
    if (info.doublewidth) {
        // Only the left half of a double-width line is shown.
        erase({ row, row + 1, m_columns / 2, m_columns }, false);
    }
    return 1;
}

} // namespace kelvra
