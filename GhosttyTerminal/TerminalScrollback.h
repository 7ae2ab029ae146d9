#pragma once
// The lines that scrolled off the top of a terminal's screen, newest last, at most
// `limit` of them. Lines keep stable numbers: the oldest retained line is `firstNumber()`.

#include "GhosttyTerminal/TerminalLine.h"

#include <deque>

namespace kelvra {

class TerminalScrollback {
public:
    explicit TerminalScrollback(int limit = 10000) : m_limit(limit) { }

    int size() const { return int(m_lines.size()); }
    qint64 firstNumber() const { return m_firstNumber; }
    const TerminalLine& line(int index) const { return m_lines[size_t(index)]; }

    void push(TerminalLine line);
    // Takes `line` (trailing blanks dropped) as the newest line and leaves in it the storage
    // of the line that fell out (an empty line while the scrollback is not full), so the
    // screen reuses it for the row that scrolls in.
    void pushRecycling(TerminalLine& line);
    // Takes the newest line back (the screen grew); false when there is none.
    bool pop(TerminalLine& line);
    void clear();

private:
    int m_limit;
    std::deque<TerminalLine> m_lines;
    qint64 m_firstNumber = 0;
};

} // namespace kelvra
