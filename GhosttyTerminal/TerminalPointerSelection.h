#pragma once
// What a terminal view keeps of the user's pointer selection, in the view's points: where a
// drag of the primary button began, the rectangle the last drag covered (none after a mere
// click), a right click that waits for its release to open the selection menu, and the menu
// last opened. The kit keeps the selection itself. Main thread only.

#include <QMenu>
#include <QPointer>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace kelvra {

class TerminalPointerSelection {
public:
    enum class Hit { noDrag, inside, outside };

    std::optional<QPointF> startPoint() const { return m_start; }
    std::optional<QRectF> lastRect() const { return m_lastRect; }
    QMenu* openMenu() const { return m_openMenu; }

    void pressed(QPointF point);
    void moved(QPointF point);
    void released(QPointF point);
    // Where `point` lies against the last drag.
    Hit hit(QPointF point) const;

    void holdMenu(QPointF point) { m_pendingMenu = point; }
    // Whether a right click waits for its release (and no longer).
    bool takeHeldMenu() { return std::exchange(m_pendingMenu, std::nullopt).has_value(); }
    void menuOpened(QMenu* menu) { m_openMenu = menu; }

private:
    std::optional<QPointF> m_start;
    std::optional<QRectF> m_lastRect;
    std::optional<QPointF> m_pendingMenu;
    QPointer<QMenu> m_openMenu;
};

} // namespace kelvra
