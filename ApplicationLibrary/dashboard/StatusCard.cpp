/*
 * Hands the base class a table of two lines, each pairing a caption and an object name with the
 * DashboardFigures function that supplies its value.
 */
#include "ApplicationLibrary/dashboard/StatusCard.h"

#include "ApplicationLibrary/dashboard/DashboardFigures.h"
#include "ApplicationLibrary/dashboard/DashboardWords.h"

namespace kelvra {

StatusCard::StatusCard(CommandClient* client, QWidget* parent)
    : DashboardLineCard(DashboardCard::status, client,
          { { DashboardWords::memory, QStringLiteral("dashboard.status.memory"), &DashboardFigures::memory },
              { DashboardWords::goroutines, QStringLiteral("dashboard.status.goroutines"), &DashboardFigures::goroutines } },
          parent)
{
}

} // namespace kelvra
