#pragma once
// The status card: the engine's memory in use and its goroutine (thread) count.

#include "ApplicationLibrary/dashboard/DashboardLineCard.h"

namespace kelvra {

class StatusCard : public DashboardLineCard {
    Q_OBJECT

public:
    explicit StatusCard(CommandClient* client, QWidget* parent = nullptr);
};

} // namespace kelvra
