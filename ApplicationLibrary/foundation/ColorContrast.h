#pragma once
// Contrast as the web accessibility guidelines measure it (relative luminance of sRGB
// colours, ratio from 1 to 21), and the nearest colour that reaches a wanted ratio against
// a background, or against the page colours of a palette. Pure functions; any thread.

#include <QColor>
#include <QPalette>

namespace kelvra::ColorContrast {

double relativeLuminance(const QColor& color);
double ratio(const QColor& a, const QColor& b);
// `color` when it already reaches `minimumRatio` against `background`; else `color` mixed
// toward white or black, whichever needs the smaller step, just far enough to reach it.
QColor adjustedForContrast(const QColor& color, const QColor& background, double minimumRatio);

// Text contrast the accessibility guidelines ask of normal text.
inline constexpr double textRatio = 4.5;
// `color` as text that reads on both of `palette`'s page colours (window and base): a tint
// made for another background (an accent, a status colour) moves just far enough.
QColor readableText(const QColor& color, const QPalette& palette);

} // namespace kelvra::ColorContrast
