/*
 * Turns two independent properties into one menu. Each setter ignores an equal value, otherwise
 * stores it, signals it and queues a single zero-delay update. That update runs present(), which
 * needs both a true flag and a file. The reset afterwards goes through the same setters, and the
 * update it queues finds nothing to show.
 */
#include "ApplicationLibrary/foundation/SharingServicePicker.h"

#include "ApplicationLibrary/foundation/ShareMenu.h"

#include <QTimer>

namespace kelvra {

SharingServicePicker::SharingServicePicker(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kelvra.share.picker"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SharingServicePicker::setPresented(bool presented)
{
    if (m_isPresented == presented) {
        return;
    }
    m_isPresented = presented;
    Q_EMIT isPresentedChanged(presented);
    scheduleUpdate();
}

void SharingServicePicker::setItem(const QUrl& item)
{
    if (m_item == item) {
        return;
    }
    m_item = item;
    Q_EMIT itemChanged(item);
    scheduleUpdate();
}

// Changes made in one turn of the event loop are seen together, like one view update.
void SharingServicePicker::scheduleUpdate()
{
    if (m_updateScheduled) {
        return;
    }
    m_updateScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before present(), so a change made while it runs can queue an update of its own.
        m_updateScheduled = false;
        present();
    });
}

void SharingServicePicker::present()
{
    if (!m_isPresented || m_item.isEmpty()) {
        return;
    }
    if (m_menu) {
        m_menu->close();
    }
    auto* menu = new ShareMenu(m_item, this);
    m_menu = menu;
    connect(menu, &QMenu::aboutToHide, this, [this] { setPresented(false); });
    connect(menu, &QMenu::triggered, this, [this] { setPresented(false); });
    // From the leading lower corner; a menu placed at a point always opens to its right.
    QPoint corner = mapToGlobal(rect().bottomLeft() + QPoint(0, 1));
    if (isRightToLeft()) {
        // The menu's right edge meets the button's: with the corner at x 500 and a menu 200 wide,
        // it opens at 301 and covers 301 to 500.
        corner = mapToGlobal(rect().bottomRight() + QPoint(0, 1)) - QPoint(menu->sizeHint().width() - 1, 0);
    }
    menu->popup(corner);
    Q_EMIT menuShown(menu);
    QTimer::singleShot(0, this, [this] {
        setPresented(false);
        setItem(QUrl());
    });
}

} // namespace kelvra
