#pragma once
// The scrolling column of a card grid: the given cards in rows of one or two (cardRows),
// 16 points apart, two cards of a row sharing its width equally. Each card's widget is
// made once by the factory and kept while the card stays in the grid, so a card keeps its
// own state across layouts.

#include "ApplicationLibrary/dashboard/DashboardCard.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>

#include <functional>

class QVBoxLayout;

namespace kelvra {

class DashboardCardGrid : public QScrollArea {
    Q_OBJECT

public:
    using Factory = std::function<QWidget*(DashboardCard)>;

    explicit DashboardCardGrid(Factory factory, QWidget* parent = nullptr);

    // Lays out `cards` in display order; cards no longer shown are deleted.
    void setCards(const QList<DashboardCard>& cards);
    const QList<DashboardCard>& cards() const { return m_cards; }
    // The widget of a shown card, or null.
    QWidget* cardWidget(DashboardCard card) const { return m_widgets.value(card); }
    // The rows as laid out.
    QList<QList<DashboardCard>> rows() const { return m_rows; }

private:
    Factory m_factory;
    QWidget* m_column;
    QVBoxLayout* m_layout;
    QList<DashboardCard> m_cards;
    QList<QList<DashboardCard>> m_rows;
    QHash<DashboardCard, QPointer<QWidget>> m_widgets;
};

} // namespace kelvra
