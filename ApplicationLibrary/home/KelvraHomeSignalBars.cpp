/*
 * Turns an optional quality into a number of lit bars, 0 when there is none, and leaves the
 * drawing to the base view.
 */
#include "ApplicationLibrary/home/KelvraHomeSignalBars.h"

namespace kelvra {

KelvraHomeSignalBars::KelvraHomeSignalBars(int activeBars, const QColor& activeColor, QList<qreal> heights, QWidget* parent)
    : KelvraSignalBarsView(activeBars, activeColor, false, std::move(heights), parent)
{
}

int KelvraHomeSignalBars::bars(std::optional<KelvraConnectionQuality> quality) { return quality ? signalBars(*quality) : 0; }

} // namespace kelvra
