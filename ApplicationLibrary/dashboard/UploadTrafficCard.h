#pragma once
// The upload traffic card: the engine's upload speed, total and recent speeds.

#include "ApplicationLibrary/dashboard/TrafficCard.h"

namespace kelvra {

class UploadTrafficCard : public TrafficCard {
    Q_OBJECT

public:
    explicit UploadTrafficCard(CommandClient* client, QWidget* parent = nullptr) : TrafficCard(Direction::upload, client, parent) {}
};

} // namespace kelvra
