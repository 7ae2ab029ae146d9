/*
 * Turns a widget into a top-level window that deletes itself on close, shows it in front and then
 * announces it with windowOpened.
 */
#include "ApplicationLibrary/foundation/KelvraWindowGroup.h"

namespace kelvra {

KelvraWindowGroupBase::KelvraWindowGroupBase(QString name, QSize defaultSize, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_defaultSize(defaultSize)
{
}

void KelvraWindowGroupBase::bringToFront(QWidget* window)
{
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void KelvraWindowGroupBase::present(QWidget* window)
{
    window->setParent(nullptr);
    window->setWindowFlag(Qt::Window, true);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->setProperty("kelvraWindowGroup", m_name);
    // The minimum wins per dimension: default 400x300 with minimum 500x200 gives 500x300.
    window->resize(m_defaultSize.expandedTo(window->minimumSize()));
    bringToFront(window);
    Q_EMIT windowOpened(window);
}

} // namespace kelvra
