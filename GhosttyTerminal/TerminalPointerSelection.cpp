/*
 * Follows a drag from press to release and keeps its rectangle, against which hit() tests later
 * points.
 */
#include "GhosttyTerminal/TerminalPointerSelection.h"

#include <cmath>

namespace kelvra {

namespace {

QRectF dragRect(QPointF start, QPointF end)
{
    // Normalizing allows drags up or to the left, and the margin gives a flat drag some height:
    // (10, 10) to (50, 10) spans 8 to 12 vertically.
    return QRectF(start, end).normalized().adjusted(-2, -2, 2, 2);
}

} // namespace

// The previous rectangle stays until a move or the release replaces it.
void TerminalPointerSelection::pressed(QPointF point)
{
    m_start = point;
    m_pendingMenu.reset();
}

void TerminalPointerSelection::moved(QPointF point)
{
    if (m_start) {
        m_lastRect = dragRect(*m_start, point);
    }
}

void TerminalPointerSelection::released(QPointF point)
{
    if (!m_start) {
        return;
    }
    // Clearing the start makes later moves leave the rectangle alone.
    const QPointF start = *std::exchange(m_start, std::nullopt);
    if (std::hypot(point.x() - start.x(), point.y() - start.y()) < 2) {
        // A click also discards what small moves or an earlier drag left.
        m_lastRect.reset();
    } else {
        m_lastRect = dragRect(start, point);
    }
}

TerminalPointerSelection::Hit TerminalPointerSelection::hit(QPointF point) const
{
    if (!m_lastRect) {
        return Hit::noDrag;
    }
    // Together with the 2 points already stored, this makes a margin of 6 around the drag.
    const QRectF area = m_lastRect->adjusted(-4, -4, 4, 4);
    // The minimum edges hold their points, the maximum edges do not.
    const bool inside = point.x() >= area.left() && point.x() < area.right() && point.y() >= area.top()
        && point.y() < area.bottom();
    return inside ? Hit::inside : Hit::outside;
}

} // namespace kelvra
