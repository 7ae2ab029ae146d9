#pragma once
// The status card's server-load light: the picker's light at 18 points in a 22 by 18 frame.

#include "ApplicationLibrary/regionpicker/KelvraRegionServerLoadView.h"

namespace kelvra {

class KelvraServerLoadLight : public KelvraRegionServerLoadView {
    Q_OBJECT

public:
    static constexpr int side = 18;
    static constexpr int frameWidth = 22;

    KelvraServerLoadLight(std::optional<double> loadMbps, std::optional<QString> level, QWidget* parent = nullptr)
        : KelvraRegionServerLoadView(loadMbps, std::move(level), parent, side, QSize(frameWidth, side))
    {
    }
};

} // namespace kelvra
