#pragma once
// Letter spacing for any widget's text: `points` of extra space after every character.

class QWidget;

namespace kelvra {

// Sets the absolute letter spacing of `widget`'s font; returns `widget`.
QWidget* trackingCompat(QWidget* widget, double points);

} // namespace kelvra
