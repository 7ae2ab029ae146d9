#pragma once
// One line of terminal cells as the kit keeps and draws it: a character, its colours as
// libvterm's state gives them (default, indexed or true colour), its attributes and its
// width. Combining marks live beside the cells, so a cell stays 16 bytes.

#include <vterm.h>

#include <QtGlobal>

#include <string>
#include <vector>

namespace kelvra {

struct TerminalCell {
    enum Attribute : quint16 {
        bold = 1 << 0,
        italic = 1 << 1,
        underlineSingle = 1 << 2,
        underlineDouble = 1 << 3,
        underlineCurly = 1 << 4,
        blink = 1 << 5,
        reverse = 1 << 6,
        strike = 1 << 7,
        doubleWidthLine = 1 << 8,
        doubleHeightTop = 1 << 9,
        doubleHeightBottom = 1 << 10,
        alternateFont = 1 << 11,
        // Spared by a selective erase; never drawn.
        protectedCell = 1 << 12,
        // Written while the program concealed its text (SGR 8): kept, but not shown.
        concealed = 1 << 13,
    };
    static constexpr quint16 underlineMask = underlineSingle | underlineDouble | underlineCurly;

    char32_t ch = 0; // 0: blank
    VTermColor fg {};
    VTermColor bg {};
    quint16 attributes = 0;
    quint8 width = 1; // 2 for a wide character, 0 for the cell a wide character covers
    quint8 extra = 0; // 1-based index of the cell's combining marks in its line

    static TerminalCell blank();
    bool isBlank() const;
};

struct TerminalLine {
    std::vector<TerminalCell> cells;
    std::vector<std::u32string> extras;

    // Drops the blank cells at the end (a line kept in the scrollback).
    void trim();
    // The cell at `column`; blank beyond the stored cells.
    TerminalCell at(int column) const;
    // The characters of a cell, combining marks included; empty for a blank cell.
    std::u32string characters(int column) const;
};

} // namespace kelvra
