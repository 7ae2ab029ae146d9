#pragma once
// Contrast as the web accessibility guidelines measure it (relative luminance of sRGB
// colours, ratio from 1 to 21), and the nearest colour that reaches a wanted ratio against
// a background. Pure functions; any thread.

#include <QColor>

namespace kelvra::ColorContrast {

double relativeLuminance(const QColor& color);
double ratio(const QColor& a, const QColor& b);
// `color` when it already reaches `minimumRatio` against `background`; else `color` mixed
// toward white or black, whichever needs the smaller step, just far enough to reach it.
QColor adjustedForContrast(const QColor& color, const QColor& background, double minimumRatio);

} // namespace kelvra::ColorContrast
