#pragma once
// The selection of one terminal: where the drag began and where it is now, by stable line
// numbers so it stays on its text while output scrolls, and whether it grows by character,
// word (double click) or line (triple click). A press of the primary button starts it; a
// click without a drag leaves nothing selected. Main thread only.

#include "GhosttyTerminal/TerminalPosition.h"
#include "GhosttyTerminal/TerminalRenderer.h"

#include <optional>
#include <utility>

namespace kelvra {

class TerminalLines;

class TerminalSelection {
public:
    enum class Unit { character, word, line };

    bool isActive() const { return m_active; }
    bool isSelecting() const { return m_selecting; }
    Unit unit() const { return m_unit; }

    // A press of the primary button at `at`, `nowMs` on a steady clock: a press close to the
    // last one within `doubleClickMs` counts as its next click (word, then line, then again).
    void press(TerminalPosition at, qint64 nowMs, int doubleClickMs);
    // Each answers whether what is shown as selected changed.
    bool extend(TerminalPosition to);
    bool release();
    bool clear();
    // From `first` to `last`, by character.
    void select(TerminalPosition first, TerminalPosition last);

    // Start and end (both included) as read, grown to whole words or lines.
    std::pair<TerminalPosition, TerminalPosition> ordered(const TerminalLines& lines) const;
    // The selected columns of `line`; empty when none are.
    TerminalRenderer::RowSelection row(const TerminalLines& lines, qint64 line) const;

private:
    TerminalPosition m_anchor;
    TerminalPosition m_head;
    Unit m_unit = Unit::character;
    bool m_active = false;
    bool m_selecting = false;
    int m_clickCount = 0;
    std::optional<qint64> m_lastClickMs;
    std::optional<TerminalPosition> m_lastClickPosition;
};

} // namespace kelvra
