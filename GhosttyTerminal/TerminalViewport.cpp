/*
 * Turns scrolling, new lines and changed rows into marks that a draw consumes: beginDraw() spreads
 * a whole-view mark over the rows, takeRow() clears them one by one and endDraw() drops the
 * whole-view mark.
 */
#include "GhosttyTerminal/TerminalViewport.h"

#include <algorithm>

namespace kelvra {

void TerminalViewport::setRows(int rows)
{
    m_dirtyRows.assign(size_t(std::max(rows, 0)), true);
}

void TerminalViewport::markScreenRow(int screenRow)
{
    // Scrolled back by 3, screen row 0 shows at view row 3; in a view of 24 rows, screen row 21
    // gives 24 and is out of view.
    const int row = screenRow + m_offset;
    if (row >= 0 && size_t(row) < m_dirtyRows.size()) {
        m_dirtyRows[size_t(row)] = true;
    }
}

bool TerminalViewport::scroll(int lines, int limit)
{
    const int offset = std::clamp(m_offset + lines, 0, std::max(limit, 0));
    if (offset == m_offset) {
        return false;
    }
    m_offset = offset;
    m_allDirty = true;
    return true;
}

void TerminalViewport::linePushed(int scrollbackSize)
{
    if (m_offset > 0) {
        // At the cap the view has to move on: offset 1000 with 1000 lines held stays 1000.
        m_offset = std::min(m_offset + 1, scrollbackSize);
        m_allDirty = true;
    }
}

void TerminalViewport::clamp(int limit)
{
    m_offset = std::min(m_offset, limit);
}

void TerminalViewport::setFrameSize(quint32 width, quint32 height)
{
    if (width > 0 && height > 0 && width <= 32768 && height <= 32768) {
        m_frame = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    } else {
        m_frame = QImage();
    }
}

bool TerminalViewport::beginDraw()
{
    if (m_allDirty) {
        std::fill(m_dirtyRows.begin(), m_dirtyRows.end(), true);
        m_hasBlinkText = false;
    }
    return m_allDirty;
}

bool TerminalViewport::takeRow(int row)
{
    if (row < 0 || size_t(row) >= m_dirtyRows.size() || !m_dirtyRows[size_t(row)]) {
        return false;
    }
    m_dirtyRows[size_t(row)] = false;
    return true;
}

} // namespace kelvra
