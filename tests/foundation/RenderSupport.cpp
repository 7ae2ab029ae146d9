#include "tests/foundation/RenderSupport.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdlib>

namespace kelvra::test {

namespace {

int distance(QRgb a, const QColor& b)
{
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}

} // namespace

QImage render(QWidget& widget, QSize size, const QColor& background)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    widget.resize(size.isEmpty() ? widget.sizeHint() : size);
    QApplication::processEvents();
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void savePng(const QImage& image, const QString& name)
{
    image.save(outputDirectory(QStringLiteral("foundation")) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QColor strongestColor(const QImage& image, const QColor& background, QRect area)
{
    area = area.isEmpty() ? image.rect() : area.intersected(image.rect());
    QRgb best = background.rgb();
    int bestDistance = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int d = distance(pixel, background);
            if (d > bestDistance) {
                best = pixel;
                bestDistance = d;
            }
        }
    }
    return QColor(best);
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

int countPixels(const QImage& image, const QColor& color, QRect area, int tolerance)
{
    area = area.isEmpty() ? image.rect() : area.intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(QColor(image.pixel(x, y)), color, tolerance)) {
                ++count;
            }
        }
    }
    return count;
}

void tap(QWidget* widget, QPoint position)
{
    // Like the window system, deliver to the deepest widget under the point; an event it
    // ignores travels up to its parents.
    QWidget* target = widget->childAt(position);
    if (!target) {
        target = widget;
    }
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(widget, position));
}

void tap(QWidget* widget)
{
    tap(widget, widget->rect().center());
}

} // namespace kelvra::test
