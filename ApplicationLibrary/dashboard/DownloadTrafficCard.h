#pragma once
// The download traffic card: the engine's download speed, total and recent speeds.

#include "ApplicationLibrary/dashboard/TrafficCard.h"

namespace kelvra {

class DownloadTrafficCard : public TrafficCard {
    Q_OBJECT

public:
    explicit DownloadTrafficCard(CommandClient* client, QWidget* parent = nullptr) : TrafficCard(Direction::download, client, parent) {}
};

} // namespace kelvra
