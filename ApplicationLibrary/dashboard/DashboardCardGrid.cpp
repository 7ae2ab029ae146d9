/*
 * Turns a list of cards into row widgets above a closing stretch, reusing what is already built.
 * setCards compares the request with the last layout, lifts the staying widgets out, deletes the
 * old rows and builds new ones, asking the factory only for cards that have no living widget.
 */
#include "ApplicationLibrary/dashboard/DashboardCardGrid.h"

#include "ApplicationLibrary/dashboard/CardRows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kelvra {

namespace {
constexpr int kSpacing = 16;
constexpr int kPadding = 20;
} // namespace

DashboardCardGrid::DashboardCardGrid(Factory factory, QWidget* parent)
    : QScrollArea(parent), m_factory(std::move(factory)), m_column(new QWidget), m_layout(new QVBoxLayout(m_column))
{
    setObjectName(QStringLiteral("dashboard.grid"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column->setObjectName(QStringLiteral("dashboard.grid.column"));
    m_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_layout->setSpacing(kSpacing);
    // The stretch stays the last item: it pushes the rows to the top, and setCards relies on
    // finding it there.
    m_layout->addStretch(1);
    setWidget(m_column);
    viewport()->setAutoFillBackground(false);
    m_column->setAutoFillBackground(false);
}

void DashboardCardGrid::setCards(const QList<DashboardCard>& cards)
{
    const QList<QList<DashboardCard>> rows = cardRows(cards);
    // The rows are compared too, so the same cards in a new grouping are still laid out again.
    if (cards == m_cards && rows == m_rows) {
        return;
    }
    // Cards that stay are taken out of their rows before the rows go.
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        if (!it.value() || !cards.contains(it.key())) {
            delete it.value();
            it = m_widgets.erase(it);
        } else {
            it.value()->setParent(m_column);
            ++it;
        }
    }
    while (m_layout->count() > 1) {
        QLayoutItem* item = m_layout->takeAt(0);
        delete item->widget();
        delete item;
    }
    m_cards = cards;
    m_rows = rows;
    int index = 0;
    for (const QList<DashboardCard>& row : rows) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("dashboard.grid.row.%1").arg(index++));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kSpacing);
        for (DashboardCard card : row) {
            // For a new card the lookup inserts a null pointer, which leads to the factory call
            // below.
            QPointer<QWidget>& widget = m_widgets[card];
            if (!widget) {
                widget = m_factory(card);
            }
            layout->addWidget(widget, 1, Qt::AlignTop);
            // Changing a widget's parent hides it, so a kept card must be shown again.
            widget->show();
        }
        // Goes in just before the stretch: with two rows in place the count is 3 and the third row
        // lands at index 2.
        m_layout->insertWidget(m_layout->count() - 1, line);
    }
}

} // namespace kelvra
