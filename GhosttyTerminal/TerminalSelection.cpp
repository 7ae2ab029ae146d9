/*
 * Tracks a selection as an anchor, a head and a unit. A press sets all three, extend moves the
 * head, and release drops a plain click that did not move. The stored ends stay as clicked; growth
 * to words or lines is worked out on each query.
 */
#include "GhosttyTerminal/TerminalSelection.h"

#include "GhosttyTerminal/TerminalLines.h"

#include <algorithm>
#include <cstdlib>

namespace kelvra {

void TerminalSelection::press(TerminalPosition at, qint64 nowMs, int doubleClickMs)
{
    const bool repeated = m_lastClickMs && nowMs - *m_lastClickMs <= doubleClickMs && m_lastClickPosition
        && m_lastClickPosition->line == at.line && std::abs(m_lastClickPosition->column - at.column) <= 1;
    // Quick presses on one spot count 1, 2, 3 and then 1 again.
    m_clickCount = repeated ? m_clickCount % 3 + 1 : 1;
    m_lastClickMs = nowMs;
    m_lastClickPosition = at;
    m_anchor = at;
    m_head = at;
    m_unit = m_clickCount == 3 ? Unit::line : m_clickCount == 2 ? Unit::word : Unit::character;
    m_active = m_unit != Unit::character;
    m_selecting = true;
}

bool TerminalSelection::extend(TerminalPosition to)
{
    if (to == m_head) {
        return false;
    }
    m_head = to;
    m_active = true;
    return true;
}

bool TerminalSelection::release()
{
    const bool wasSelecting = std::exchange(m_selecting, false);
    // The order of the tests matters: clear() runs only for a character click whose ends are
    // equal, so word and line selections stay.
    return wasSelecting && m_unit == Unit::character && m_anchor == m_head && clear();
}

bool TerminalSelection::clear()
{
    return std::exchange(m_active, false);
}

void TerminalSelection::select(TerminalPosition first, TerminalPosition last)
{
    m_anchor = first;
    m_head = last;
    m_unit = Unit::character;
    m_active = true;
}

std::pair<TerminalPosition, TerminalPosition> TerminalSelection::ordered(const TerminalLines& lines) const
{
    TerminalPosition start = std::min(m_anchor, m_head);
    TerminalPosition end = std::max(m_anchor, m_head);
    if (m_unit == Unit::line) {
        start.column = 0;
        end.column = lines.columns() - 1;
    } else if (m_unit == Unit::word) {
        // The first end takes the start of its word, the last the end of its own.
        start.column = lines.wordAt(lines.line(start.line), start.column).first;
        end.column = lines.wordAt(lines.line(end.line), end.column).second;
    }
    return { start, end };
}

TerminalRenderer::RowSelection TerminalSelection::row(const TerminalLines& lines, qint64 line) const
{
    if (!m_active) {
        return {};
    }
    const auto [start, end] = ordered(lines);
    if (line < start.line || line > end.line) {
        return {};
    }
    // The stored end is included but the returned one is not, hence the + 1; middle rows span all
    // columns.
    return { line == start.line ? start.column : 0, line == end.line ? end.column + 1 : lines.columns() };
}

} // namespace kelvra
