/*
 * Splits a card list into grid rows in one pass from the left.
 */
#include "ApplicationLibrary/dashboard/CardRows.h"

namespace kelvra {

QList<QList<DashboardCard>> cardRows(const QList<DashboardCard>& cards)
{
    QList<QList<DashboardCard>> rows;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        // Three half-width cards in a row give a pair and then a single.
        const bool pairs = DashboardCards::isHalfWidth(cards[i]) && i + 1 < cards.size() && DashboardCards::isHalfWidth(cards[i + 1]);
        if (pairs) {
            rows.append({ cards[i], cards[i + 1] });
            ++i;
        } else {
            rows.append({ cards[i] });
        }
    }
    return rows;
}

} // namespace kelvra
