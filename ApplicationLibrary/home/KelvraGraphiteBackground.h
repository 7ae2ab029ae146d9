#pragma once
// The home screen's background: the product background (flat graphite, the texture scaled
// to cover) under the home's own lighter shade, from black at 4 % through clear to black
// at 22 %.

#include <QGradientStops>

class QWidget;

namespace kelvra {

class KelvraAppBackground;

class KelvraGraphiteBackground {
public:
    KelvraGraphiteBackground() = delete;

    static QGradientStops shade();
    // Puts the background under all of `screen`'s children, at the screen's size.
    static KelvraAppBackground* attach(QWidget* screen);
};

} // namespace kelvra
