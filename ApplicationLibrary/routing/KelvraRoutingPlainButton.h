#pragma once
// The routing screen's plain button: its title alone in the accent colour (regular 15), as
// wide as the title and 44 pixels high, so it sits at the leading edge of its row.

#include "ApplicationLibrary/foundation/KelvraTextButton.h"

namespace kelvra {

class KelvraRoutingPlainButton : public KelvraTextButton {
    Q_OBJECT

public:
    static Look look();
    explicit KelvraRoutingPlainButton(const QString& title = {}, std::function<void()> action = {}, QWidget* parent = nullptr);
};

} // namespace kelvra
