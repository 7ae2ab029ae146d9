#pragma once
// Rendering helpers of the foundation's view tests: draw a widget offscreen onto a known
// background, keep the picture for a person to look at, and read colours back.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace kelvra::test {

// Lays `widget` out at `size` (its size hint when empty) and renders it over `background`.
QImage render(QWidget& widget, QSize size = {}, const QColor& background = QColor(0x17, 0x1c, 0x1f));

// Writes the image as <name>.png into the foundation's test output folder.
void savePng(const QImage& image, const QString& name);

// The pixel in `area` (the whole image when empty) that differs most from `background`:
// for text and lines that is a fully covered pixel, i.e. the colour they are drawn in.
QColor strongestColor(const QImage& image, const QColor& background, QRect area = {});

// Whether two colours are equal within `tolerance` per channel.
bool near(const QColor& a, const QColor& b, int tolerance = 3);

// The number of pixels in `area` that are within `tolerance` of `color`.
int countPixels(const QImage& image, const QColor& color, QRect area = {}, int tolerance = 3);

// A left-button press and release at `position` of `widget`, delivered like a real click
// to the child widget under that point.
void tap(QWidget* widget, QPoint position);
void tap(QWidget* widget);

} // namespace kelvra::test
