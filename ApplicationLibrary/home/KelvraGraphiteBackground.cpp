/*
 * Supplies the home's three-stop shade and hands it, with the screen, to the shared app
 * background, whose object attach returns to the caller.
 */
#include "ApplicationLibrary/home/KelvraGraphiteBackground.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"

namespace kelvra {

QGradientStops KelvraGraphiteBackground::shade()
{
    return { { 0.0, QColor::fromRgbF(0, 0, 0, 0.04f) }, { 0.5, QColor(Qt::transparent) }, { 1.0, QColor::fromRgbF(0, 0, 0, 0.22f) } };
}

KelvraAppBackground* KelvraGraphiteBackground::attach(QWidget* screen) { return KelvraAppBackground::attach(screen, shade()); }

} // namespace kelvra
