#pragma once
// The dark control style of product controls placed in engine screens: a dark palette from
// the product's colour tokens, the `bodyLarge` text style, and every button inside at least
// the hit-area size (44 by 44), answering clicks over its whole rectangle.

class QWidget;

namespace kelvra {

// Applies the style to `widget` and the buttons it holds now; returns `widget`.
QWidget* kelvraDarkControlStyle(QWidget* widget);

} // namespace kelvra
