#pragma once
// Rendering helpers of the foundation's view tests: draw a widget offscreen onto a known
// background, keep the picture for a person to look at, and read colours back.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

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

// Whether `area` of `image` holds more than one colour: something is drawn there.
bool isDrawn(const QImage& image, QRect area);

// The area `part` covers in a picture of `screen` (one of its descendants).
QRect areaIn(const QWidget& screen, const QWidget& part);

// Checks what a picture of `screen` shows of each descendant named in `names` (the first
// visible one of each name): it is shown, lies wholly inside the picture (nothing cut off at
// an edge) and is drawn (its area holds more than one colour).
void expectShown(const QImage& picture, const QWidget& screen, const QStringList& names);

// Checks that every visible text label of `screen` (of `within` only, when given: the rest
// lies under a dimming layer) draws its text in its own colour, and that a label outside a
// scrolled view lies wholly inside the picture.
void expectTextsDrawn(const QImage& picture, const QWidget& screen, const QWidget* within = nullptr);

// Checks that each of `texts` is shown by a visible widget of `screen` (a label, a button, a
// field: whatever holds a "text" or a "plainText"), within that widget's text.
void expectTextsShown(const QWidget& screen, const QStringList& texts);

// Shows `page` as the root of a navigation stack of `size`, as the program's windows hold
// their pages; the caller owns the stack returned.
QWidget* showInStack(QWidget* page, QSize size);

// Grabs the window of `widget`, shown and laid out, and keeps it as <area>/<name>.png of the
// test output (a picture that cannot be written fails the test); answers the picture.
QImage grabWindow(QWidget* widget, const QString& area, const QString& name);

// A left-button press and release at `position` of `widget`, delivered like a real click
// to the child widget under that point.
void tap(QWidget* widget, QPoint position);
void tap(QWidget* widget);

} // namespace kelvra::test
