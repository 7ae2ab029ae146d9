#include "GhosttyTerminal/TerminalLine.h"

namespace kelvra {

namespace {

bool isDefault(const VTermColor& color, VTermColorType flag)
{
    return (color.type & flag) != 0;
}

} // namespace

TerminalCell TerminalCell::fromScreen(const VTermScreenCell& cell)
{
    TerminalCell out;
    out.fg = cell.fg;
    out.bg = cell.bg;
    // libvterm marks the cell a wide character covers with -1.
    const bool covered = cell.chars[0] == uint32_t(-1);
    out.ch = covered ? 0 : cell.chars[0];
    out.width = covered || cell.width < 0 ? 0 : quint8(cell.width);
    quint16 a = 0;
    const VTermScreenCellAttrs& attrs = cell.attrs;
    if (attrs.bold) {
        a |= bold;
    }
    if (attrs.italic) {
        a |= italic;
    }
    switch (attrs.underline) {
    case VTERM_UNDERLINE_SINGLE:
        a |= underlineSingle;
        break;
    case VTERM_UNDERLINE_DOUBLE:
        a |= underlineDouble;
        break;
    case VTERM_UNDERLINE_CURLY:
        a |= underlineCurly;
        break;
    default:
        break;
    }
    if (attrs.blink) {
        a |= blink;
    }
    if (attrs.reverse) {
        a |= reverse;
    }
    if (attrs.strike) {
        a |= strike;
    }
    if (attrs.dwl) {
        a |= doubleWidthLine;
    }
    if (attrs.dhl == 1) {
        a |= doubleHeightTop;
    } else if (attrs.dhl == 2) {
        a |= doubleHeightBottom;
    }
    if (attrs.font != 0) {
        a |= alternateFont;
    }
    out.attributes = a;
    return out;
}

TerminalCell TerminalCell::blank()
{
    TerminalCell cell;
    cell.fg.type = VTERM_COLOR_DEFAULT_FG;
    cell.bg.type = VTERM_COLOR_DEFAULT_BG;
    return cell;
}

bool TerminalCell::isBlank() const
{
    return (ch == 0 || ch == U' ') && width == 1 && attributes == 0 && extra == 0 && isDefault(bg, VTERM_COLOR_DEFAULT_BG)
        && isDefault(fg, VTERM_COLOR_DEFAULT_FG);
}

void TerminalLine::append(const VTermScreenCell& cell)
{
    TerminalCell out = TerminalCell::fromScreen(cell);
    if (out.ch != 0 && cell.chars[1] != 0 && extras.size() < 255) {
        std::u32string marks;
        for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
            marks.push_back(cell.chars[i]);
        }
        extras.push_back(std::move(marks));
        out.extra = quint8(extras.size());
    }
    cells.push_back(out);
}

TerminalLine TerminalLine::fromScreen(int columns, const VTermScreenCell* cells)
{
    TerminalLine line;
    line.assign(columns, cells);
    return line;
}

void TerminalLine::assign(int columns, const VTermScreenCell* screenCells)
{
    cells.clear();
    extras.clear();
    cells.reserve(size_t(columns));
    for (int i = 0; i < columns; ++i) {
        append(screenCells[i]);
    }
    while (!cells.empty() && cells.back().isBlank()) {
        cells.pop_back();
    }
}

TerminalCell TerminalLine::at(int column) const
{
    return column >= 0 && size_t(column) < cells.size() ? cells[size_t(column)] : TerminalCell::blank();
}

std::u32string TerminalLine::characters(int column) const
{
    const TerminalCell cell = at(column);
    if (cell.ch == 0) {
        return {};
    }
    std::u32string text(1, cell.ch);
    if (cell.extra != 0 && cell.extra <= extras.size()) {
        text += extras[cell.extra - 1];
    }
    return text;
}

} // namespace kelvra
