#pragma once
// The status card's signal bars for the displayed region's measured quality: the picker's
// four bars, lit in one colour, never all grey.

#include "ApplicationLibrary/catalog/KelvraConnectionQuality.h"
#include "ApplicationLibrary/regionpicker/KelvraSignalBarsView.h"

#include <optional>

namespace kelvra {

class KelvraHomeSignalBars : public KelvraSignalBarsView {
    Q_OBJECT

public:
    KelvraHomeSignalBars(int activeBars, const QColor& activeColor, QList<qreal> heights, QWidget* parent = nullptr);

    void setActiveBars(int bars) { setBars(bars, activeColor(), false); }
    // excellent 4, good 3, medium 2, slow and verySlow 1, checking, unavailable and no
    // region 0.
    static int bars(std::optional<KelvraConnectionQuality> quality);
};

} // namespace kelvra
