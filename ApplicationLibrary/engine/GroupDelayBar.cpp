/*
 * Keeps a copy of the members, the selected tag and the row sizes from the last display call.
 * sizeHint derives the bar's size from the row sizes alone, and paintEvent walks the same sizes to
 * place one square per member.
 */
#include "ApplicationLibrary/engine/GroupDelayBar.h"

#include "ApplicationLibrary/engine/GroupDelay.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace kelvra {

GroupDelayBar::GroupDelayBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kelvra.groups.delayBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GroupDelayBar::display(const QList<OutboundGroupItem>& items, const QString& selected, const QList<int>& rowSizes)
{
    if (m_items == items && m_selected == selected && m_rowSizes == rowSizes) {
        return;
    }
    const bool resized = m_rowSizes != rowSizes;
    m_items = items;
    m_selected = selected;
    m_rowSizes = rowSizes;
    // Only the row sizes affect sizeHint, so new delays or a new selection repaint without a
    // relayout.
    if (resized) {
        updateGeometry();
    }
    update();
}

QSize GroupDelayBar::sizeHint() const
{
    const int rows = int(m_rowSizes.size());
    const int widest = m_rowSizes.isEmpty() ? 0 : *std::max_element(m_rowSizes.cbegin(), m_rowSizes.cend());
    // Rows of 5, 5 and 2 give 5 * 15 - 5 = 70 by 3 * 15 - 5 = 40. Without rows the result would be
    // -5, hence the clamp.
    return { std::max(0, widest * (square + spacing) - spacing), std::max(0, rows * (square + spacing) - spacing) };
}

void GroupDelayBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    int member = 0;
    for (int row = 0; row < m_rowSizes.size(); ++row) {
        // The member index runs on across rows and is bounded separately, since row sizes and
        // members are independent lists.
        for (int column = 0; column < m_rowSizes[row] && member < m_items.size(); ++column, ++member) {
            const OutboundGroupItem& item = m_items[member];
            const QRect logical(column * (square + spacing), row * (square + spacing), square, square);
            const QRect cell = QStyle::visualRect(layoutDirection(), rect(), logical);
            painter.fillRect(cell, GroupDelay::color(item.urlTestDelay));
            if (item.tag == m_selected) {
                // Integer division gives 2, leaving 2 pixels before the mark and 3 after.
                const int inset = (square - mark) / 2;
                painter.fillRect(QRect(cell.left() + inset, cell.top() + inset, mark, mark), Qt::white);
            }
        }
    }
}

} // namespace kelvra
