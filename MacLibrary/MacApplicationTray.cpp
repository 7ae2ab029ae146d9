/*
 * Keeps the two tray preferences in memory and mirrors them onto the status item. start() reads
 * the stored values, makes the item and applies both; later each setter updates the member, the
 * item, the store and the listeners, in that order. While there is no item the apply steps do
 * nothing, yet the setters still store and signal.
 */
#include "MacLibrary/MacApplicationTray.h"

#include "Library/storage/SharedPreferences.h"

namespace kelvra {

MacApplicationTray::MacApplicationTray(MakeStatusItem makeStatusItem, QObject* parent)
    : QObject(parent), m_makeStatusItem(std::move(makeStatusItem))
{
}

MacApplicationTray::~MacApplicationTray() = default;

void MacApplicationTray::start(ExtensionEnvironments& environments)
{
    // Taken from the store as they are: writing them back would only race a later change.
    const bool show = SharedPreferences::showMenuBarExtra.get();
    const MenuBarExtraSpeedMode mode = MenuBarExtraSpeedModes::fromStored(SharedPreferences::menuBarExtraSpeedMode.get());
    if (show != m_show) {
        m_show = show;
        Q_EMIT showMenuBarExtraChanged(show);
    }
    if (mode != m_speedMode) {
        m_speedMode = mode;
        Q_EMIT speedModeChanged(mode);
    }
    if (m_makeStatusItem) {
        m_item = m_makeStatusItem(environments);
    }
    applyShow();
    applySpeedMode();
}

void MacApplicationTray::setShowMenuBarExtra(bool show)
{
    // An unchanged value neither writes nor signals, so a listener that sets the same value back
    // ends the round here.
    if (show == m_show) {
        return;
    }
    m_show = show;
    applyShow();
    SharedPreferences::showMenuBarExtra.setAsync(show);
    Q_EMIT showMenuBarExtraChanged(show);
}

void MacApplicationTray::setSpeedMode(MenuBarExtraSpeedMode mode)
{
    if (mode == m_speedMode) {
        return;
    }
    m_speedMode = mode;
    applySpeedMode();
    SharedPreferences::menuBarExtraSpeedMode.setAsync(qint64(mode));
    Q_EMIT speedModeChanged(mode);
}

bool MacApplicationTray::itemVisible() const { return m_show && m_item && m_item->isVisible(); }

void MacApplicationTray::applyShow()
{
    if (!m_item) {
        return;
    }
    if (m_show) {
        m_item->show();
    } else {
        m_item->hide();
    }
}

void MacApplicationTray::applySpeedMode()
{
    if (!m_item) {
        return;
    }
    m_item->setSpeedMode(m_speedMode);
    // Restarted after the mode is set, so the stream begins with the new mode in place.
    m_item->restartStatusStream();
}

} // namespace kelvra
