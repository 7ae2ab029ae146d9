/*
 * Sets up DashboardLineCard with an inbound and an outbound line, each made of a label word, an
 * object name and the DashboardFigures entry that supplies its value.
 */
#include "ApplicationLibrary/dashboard/ConnectionsCard.h"

#include "ApplicationLibrary/dashboard/DashboardFigures.h"
#include "ApplicationLibrary/dashboard/DashboardWords.h"

namespace kelvra {

ConnectionsCard::ConnectionsCard(CommandClient* client, QWidget* parent)
    : DashboardLineCard(DashboardCard::connections, client,
          { { DashboardWords::inbound, QStringLiteral("dashboard.connections.inbound"), &DashboardFigures::inbound },
              { DashboardWords::outbound, QStringLiteral("dashboard.connections.outbound"), &DashboardFigures::outbound } },
          parent)
{
}

} // namespace kelvra
