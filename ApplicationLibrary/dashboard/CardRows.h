#pragma once
// The rows of a card grid: two half-width cards that stand next to each other share a row;
// every other card stands alone.

#include "ApplicationLibrary/dashboard/DashboardCard.h"

#include <QList>

namespace kelvra {

QList<QList<DashboardCard>> cardRows(const QList<DashboardCard>& cards);

} // namespace kelvra
