#pragma once
// The screen of one terminal, kept by the kit on libvterm's state layer: the cells of the
// main and the alternate screen in the form the renderer reads, the pen, and the rows
// changed since the last flush. A line that scrolls off the top of the main screen moves
// whole into the scrollback, and the newest comes back when the screen grows. (libvterm's
// own screen layer copied every cell of a scrolled line out again for the scrollback and
// moved the whole grid for each line, which cost more than parsing the output.)

#include "GhosttyTerminal/TerminalLine.h"

#include <vterm.h>

#include <array>
#include <string>
#include <limits>
#include <vector>

namespace kelvra {

class TerminalScrollback;

class TerminalScreen {
public:
    // What the screen tells its terminal, on the thread that feeds libvterm.
    class Delegate {
    public:
        // Rows [startRow, endRow) of the screen changed.
        virtual void screenDamaged(int startRow, int endRow) = 0;
        virtual void screenCursorMoved(VTermPos pos, VTermPos oldPos, bool visible) = 0;
        virtual void screenPropertyChanged(VTermProp prop, const VTermValue& value) = 0;
        virtual void screenBell() = 0;
        // The newest scrollback line was added, or taken back onto the screen.
        virtual void screenLinePushed() = 0;
        virtual void screenLinePopped() = 0;

    protected:
        ~Delegate() = default;
    };

    // Takes `vterm`'s state layer (its screen layer is never used); `vterm`, `scrollback`
    // and `delegate` outlive the screen.
    TerminalScreen(VTerm* vterm, TerminalScrollback& scrollback, Delegate& delegate);
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // A hard reset of the terminal's state: blank screen, default pen, cursor home.
    void reset();
    // Gives the terminal a new size (in place of vterm_set_size).
    void setSize(int rows, int columns);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    bool isAlternate() const { return m_alternate; }
    // The `columns()` cells of a row of the screen shown now.
    const TerminalLine& line(int row) const { return current()[size_t(row)]; }

    // Whether text the program writes now is concealed (SGR 8), which libvterm 0.1.4 does not
    // keep: the kit follows it and sets it here, on the pen; a reset of the pen clears it.
    bool isConcealed() const { return m_pen.attributes & TerminalCell::concealed; }
    void setConcealed(bool concealed);

    // Answers a repeat request (CSI Ps b) in libvterm's place, which loops forever on one
    // that follows no character: the last character written again, combining marks
    // included, up to the end of the row; nothing before the first character.
    void repeatLastCharacter(int count);

    // Tells the delegate which rows changed since the last flush.
    void flushDamage();

    // libvterm's state callbacks.
    int putGlyph(const VTermGlyphInfo& info, VTermPos pos);
    int moveCursor(VTermPos pos, VTermPos oldPos, int visible);
    int scrollRect(VTermRect rect, int downward, int rightward);
    int moveRect(VTermRect dest, VTermRect src);
    int erase(VTermRect rect, bool selective);
    int initPen();
    int setPenAttribute(VTermAttr attribute, const VTermValue& value);
    int setTermProp(VTermProp prop, const VTermValue& value);
    int bell();
    int resize(int rows, int columns, VTermPos* delta);
    int setLineInfo(int row, const VTermLineInfo& info, const VTermLineInfo& oldInfo);

private:
    using Grid = std::vector<TerminalLine>;

    Grid& current() { return m_buffers[m_alternate ? 1 : 0]; }
    const Grid& current() const { return m_buffers[m_alternate ? 1 : 0]; }
    void damage(int startRow, int endRow);
    // The cell as an erase leaves it: the pen's colours, no character, no attributes.
    TerminalCell erased(quint16 lineAttributes = 0) const;
    void eraseRow(TerminalLine& line) const;
    void setMarks(TerminalLine& line, TerminalCell& cell, const uint32_t* marks);
    void scrollRows(int startRow, int endRow, int downward);
    bool isRowEmpty(const TerminalLine& line) const;
    void resizeGrid(Grid& grid, int rows, int columns) const;
    // Over the columns [from, to) of the line, all of them by default.
    static void mendWideCharacters(TerminalLine& line, int from = 0, int to = std::numeric_limits<int>::max());

    VTerm* m_vterm;
    VTermState* m_state;
    TerminalScrollback& m_scrollback;
    Delegate& m_delegate;
    std::array<Grid, 2> m_buffers;
    bool m_alternate = false;
    int m_rows = 0;
    int m_columns = 0;
    TerminalCell m_pen = TerminalCell::blank();
    std::u32string m_lastCharacter;
    int m_lastCharacterWidth = 1;
    int m_damageStart = 0;
    int m_damageEnd = 0; // empty when equal to m_damageStart
};

} // namespace kelvra
