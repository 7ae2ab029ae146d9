/*
 * Keeps the lines in a queue, oldest in front. Lines dropped from the front advance the first
 * number, so the rest keep theirs.
 */
#include "GhosttyTerminal/TerminalScrollback.h"

namespace kelvra {

void TerminalScrollback::push(TerminalLine line)
{
    m_lines.push_back(std::move(line));
    if (int(m_lines.size()) > m_limit) {
        m_lines.pop_front();
        ++m_firstNumber;
    }
}

void TerminalScrollback::pushRecycling(TerminalLine& line)
{
    TerminalLine recycled;
    if (int(m_lines.size()) >= m_limit && !m_lines.empty()) {
        recycled = std::move(m_lines.front());
        m_lines.pop_front();
        ++m_firstNumber;
    }
    // Trimmed after the oldest line has been moved out, and before `line` receives its storage.
    line.trim();
    m_lines.push_back(std::move(line));
    line = std::move(recycled);
}

bool TerminalScrollback::pop(TerminalLine& line)
{
    if (m_lines.empty()) {
        return false;
    }
    line = std::move(m_lines.back());
    m_lines.pop_back();
    return true;
}

void TerminalScrollback::clear()
{
    // Numbers are not reused: 50 lines from 100 leave 150.
    m_firstNumber += qint64(m_lines.size());
    m_lines.clear();
}

} // namespace kelvra
