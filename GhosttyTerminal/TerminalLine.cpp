/*
 * Cell and line helpers that treat missing cells as blank, so a trimmed line reads the same as one
 * padded with blanks.
 */
#include "GhosttyTerminal/TerminalLine.h"

namespace kelvra {

namespace {

bool isDefault(const VTermColor& color, VTermColorType flag)
{
    // `type` combines several flag bits, so the flag is masked out rather than compared for
    // equality.
    return (color.type & flag) != 0;
}

} // namespace

TerminalCell TerminalCell::blank()
{
    TerminalCell cell;
    cell.fg.type = VTERM_COLOR_DEFAULT_FG;
    cell.bg.type = VTERM_COLOR_DEFAULT_BG;
    return cell;
}

bool TerminalCell::isBlank() const
{
    // A space with an attribute or a colour of its own is visible, so `trim` must keep it.
    return (ch == 0 || ch == U' ') && width == 1 && attributes == 0 && extra == 0 && isDefault(bg, VTERM_COLOR_DEFAULT_BG)
        && isDefault(fg, VTERM_COLOR_DEFAULT_FG);
}

void TerminalLine::trim()
{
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
    // `extra` counts from 1, so 2 means `extras[1]`; an index past the end adds no marks.
    if (cell.extra != 0 && cell.extra <= extras.size()) {
        text += extras[cell.extra - 1];
    }
    return text;
}

} // namespace kelvra
