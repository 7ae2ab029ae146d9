#pragma once
// The connections card: the engine's inbound and outbound connection counts.

#include "ApplicationLibrary/dashboard/DashboardLineCard.h"

namespace kelvra {

class ConnectionsCard : public DashboardLineCard {
    Q_OBJECT

public:
    explicit ConnectionsCard(CommandClient* client, QWidget* parent = nullptr);
};

} // namespace kelvra
