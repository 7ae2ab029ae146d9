#pragma once
// Which dashboard cards are switched on and in which order they stand, kept in the shared
// preferences enabledDashboardCards and dashboardCardOrder so that every window and every
// run sees the same. An empty stored list means the default (all cards on, default order).
// Loading migrates the old names "traffic" and "trafficTotal", drops unknown names and
// duplicates (the first occurrence stays), keeps the profile card on and every card in
// the order, and writes a stored list back in that form. Instances share only the
// preferences: one sees another's change when it loads again. Main thread.

#include "ApplicationLibrary/dashboard/DashboardCard.h"

#include "Library/core/AsyncMutex.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

namespace kelvra {

class DashboardCardConfiguration : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    // Starts the first load.
    explicit DashboardCardConfiguration(QObject* parent = nullptr);

    const QList<DashboardCard>& enabledCards() const { return m_enabledCards; }
    const QList<DashboardCard>& cardOrder() const { return m_cardOrder; }
    bool isLoading() const { return m_loading; }

    bool isEnabled(DashboardCard card) const { return m_enabledCards.contains(card); }
    // The switched-on cards in display order: what the grids draw.
    QList<DashboardCard> orderedEnabledCards() const;

    QCoro::Task<void> load();
    // Switches a card on (at its place in the display order) or off and stores the set in a
    // task of its own. The profile card cannot be switched.
    void toggleCard(DashboardCard card);
    // Moves the cards at `sources` of the order before the card now at `destination` (a
    // list's move: positions before the move), then stores the order.
    QCoro::Task<void> moveCard(QList<int> sources, int destination);
    // Empties both stored lists and loads again.
    QCoro::Task<void> resetToDefaults();
    QCoro::Task<void> saveEnabledCards();
    QCoro::Task<void> saveCardOrder();

Q_SIGNALS:
    void enabledCardsChanged();
    void cardOrderChanged();
    void isLoadingChanged();

private:
    void setLoading(bool loading);

    QList<DashboardCard> m_enabledCards;
    QList<DashboardCard> m_cardOrder;
    bool m_loading = true;
    // Writes of the two lists, in order, each storing the newest list when its turn comes:
    // quick toggles must leave the last one stored, even after this object is gone.
    struct PendingWrites {
        AsyncMutex writes;
        QStringList enabled;
        QStringList order;
    };
    std::shared_ptr<PendingWrites> m_pending = std::make_shared<PendingWrites>();
};

} // namespace kelvra
