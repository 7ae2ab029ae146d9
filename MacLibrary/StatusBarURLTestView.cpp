/*
 * Behaves like a menu row but runs its action without being a menu item. Pointer, focus and state
 * changes all end in updateAppearance(), which settles the highlight, the title's colour and the
 * spinner together. The owner reports progress through setState(); the row does not start its own
 * spinner.
 */
#include "MacLibrary/StatusBarURLTestView.h"

#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace kelvra {

StatusBarURLTestView::StatusBarURLTestView(const QString& title, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_action(std::move(action))
    , m_title(new QLabel(title, this))
    , m_spinner(new KelvraActivitySpinner(palette().color(QPalette::WindowText), 12, QSize(16, 16), this))
{
    setFixedSize(rowSize);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    m_title->setTextFormat(Qt::PlainText);
    m_spinner->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    updateAppearance();
}

void StatusBarURLTestView::setState(bool enabled, bool loading)
{
    m_enabled = enabled;
    m_loading = loading;
    updateAppearance();
}

void StatusBarURLTestView::setHighlighted(bool highlighted)
{
    // Callers may ask for the highlight freely: a disabled or loading row refuses it here.
    m_highlighted = highlighted && takesInput();
    updateAppearance();
}

void StatusBarURLTestView::updateAppearance()
{
    // Covers a row that is turned off while highlighted. Turning it on again does not restore the
    // highlight; the next pointer or focus event does.
    if (!takesInput()) {
        m_highlighted = false;
    }
    QPalette colours = m_title->palette();
    const QPalette::ColorGroup group = takesInput() ? QPalette::Active : QPalette::Disabled;
    colours.setColor(QPalette::WindowText, palette().color(group, m_highlighted ? QPalette::HighlightedText : QPalette::WindowText));
    m_title->setPalette(colours);
    m_spinner->setVisible(m_loading);
    update();
}

void StatusBarURLTestView::paintEvent(QPaintEvent*)
{
    if (m_highlighted) {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Highlight));
    }
}

void StatusBarURLTestView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHighlighted(true);
}

void StatusBarURLTestView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Pointer and focus can each hold the highlight, so losing one leaves it to the other.
    setHighlighted(hasFocus());
}

void StatusBarURLTestView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    setHighlighted(true);
}

void StatusBarURLTestView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    setHighlighted(underMouse());
}

void StatusBarURLTestView::mousePressEvent(QMouseEvent* event)
{
    // Taken here, so the menu never treats the row as a chosen item and closes.
    event->accept();
    setHighlighted(true);
}

void StatusBarURLTestView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A press that is dragged off the row and released outside runs nothing.
    if (takesInput() && rect().contains(event->position().toPoint())) {
        m_action();
    }
    // Comes after the action: if that has set the row to loading, the highlight is refused.
    setHighlighted(underMouse() && rect().contains(event->position().toPoint()));
}

void StatusBarURLTestView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Accepted even when the row takes no input, so the key does not travel on to the parent.
        event->accept();
        if (takesInput()) {
            m_action();
        }
        return;
    }
    // Arrows and Escape belong to the menu.
    event->ignore();
}

} // namespace kelvra
