/*
 * Draws widgets without putting them on the screen and judges the resulting pictures by their
 * pixels. The checks take a picture and the widget tree it was made from: the tree says where a
 * part or a text should be, and the picture says whether something was painted there. Both must
 * therefore describe the same layout, so the picture has to be taken after the last change to the
 * widgets. Positions are compared in the coordinates of the screen widget, clipped to the picture
 * before pixels are read. Clicks are sent to the child under a point, as a user's would be.
 */
#include "tests/foundation/RenderSupport.h"

#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "tests/support/TestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kelvra::test {

namespace {

// Sum of the three channel differences, from 0 for equal colours to 765 for black against white;
// alpha is left out. For example, (10, 20, 30) against (13, 20, 25) gives 3 + 0 + 5 = 8.
int distance(QRgb a, const QColor& b)
{
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}

} // namespace

QImage render(QWidget& widget, QSize size, const QColor& background)
{
    // Must be set before show(), which otherwise maps a real window. Showing is still needed, so
    // that the widget and its children count as visible and get laid out.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    widget.resize(size.isEmpty() ? widget.sizeHint() : size);
    // Layout requests are posted as events; without this round the picture could show the sizes
    // from before the resize.
    QApplication::processEvents();
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(background);
    // With DrawChildren alone the widget's own window background is not painted, so the filled
    // colour stays wherever nothing is drawn, and colour checks can rely on it.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void savePng(const QImage& image, const QString& name) { keepPicture(image, QStringLiteral("foundation"), name); }

QColor strongestColor(const QImage& image, const QColor& background, QRect area)
{
    // Clipping keeps the pixel reads inside the image. An area wholly outside it becomes empty,
    // the loops do not run and the background colour comes back.
    area = area.isEmpty() ? image.rect() : area.intersected(image.rect());
    QRgb best = background.rgb();
    // Below any real distance, so the first pixel is always taken, even when it equals the
    // background. On a tie the earlier pixel stays.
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

// Each channel is held to the tolerance on its own, so with 3 the colours (100, 100, 100) and
// (103, 97, 103) are near although their differences add up to 9. Alpha is not compared.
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

QRect areaIn(const QWidget& screen, const QWidget& part) { return QRect(part.mapTo(&screen, QPoint(0, 0)), part.size()); }

namespace {

// The colour most of `area` shows: the background of what is drawn there.
QColor commonestColor(const QImage& image, QRect area)
{
    // Exact pixel values are counted, so each shade of a smoothed edge has its own entry and the
    // plain background normally wins.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    const auto commonest = std::max_element(counts.begin(), counts.end());
    // An empty area leaves no counts and gives an invalid colour instead of reading past the end
    // of the hash.
    return commonest == counts.end() ? QColor() : QColor(commonest.key());
}

// Asks the viewport and not the scroll area, so scroll bars and other parts beside the viewport do
// not count as scrolled. Only areas below the screen are searched, not the screen itself.
bool insideScrolledView(const QWidget& screen, const QWidget& widget)
{
    const QList<QAbstractScrollArea*> areas = screen.findChildren<QAbstractScrollArea*>();
    return std::any_of(areas.begin(), areas.end(), [&widget](const QAbstractScrollArea* area) { return area->viewport()->isAncestorOf(&widget); });
}

// The part of `widget` its parents let through, in the picture of `screen`.
QRect shownArea(const QWidget& screen, const QWidget& widget)
{
    // The visible region is in the widget's own coordinates and already clipped by its parents, so
    // its corner has to be mapped, not the widget's origin. A label 20 high with its upper 8 rows
    // scrolled away starts at row 8 here and is 12 high.
    const QRect shown = widget.visibleRegion().boundingRect();
    return QRect(widget.mapTo(&screen, shown.topLeft()), shown.size());
}

} // namespace

bool isDrawn(const QImage& image, QRect area)
{
    // Read before the loops have a chance to skip an empty area, so the area must be non-empty and
    // lie inside the image; expectShown makes sure of both.
    const QRgb first = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != first) {
                return true;
            }
        }
    }
    return false;
}

void expectShown(const QImage& picture, const QWidget& screen, const QStringList& names)
{
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QList<QWidget*> matches = screen.findChildren<QWidget*>(name);
        // Asks whether the widget would be visible if the screen were, so hidden parents between
        // the two count but the screen's own state does not.
        const auto shown = std::find_if(matches.begin(), matches.end(), [&screen](QWidget* w) { return w->isVisibleTo(&screen); });
        // Leaves the function on failure because the iterator is dereferenced below; names later
        // in the list then go unchecked.
        ASSERT_NE(shown, matches.end()) << "not shown";
        if (!insideScrolledView(screen, **shown)) {
            EXPECT_TRUE(picture.rect().contains(areaIn(screen, **shown))) << "cut off at an edge";
        }
        const QRect inside = shownArea(screen, **shown).intersected(picture.rect());
        EXPECT_TRUE(!inside.isEmpty() && isDrawn(picture, inside)) << "not drawn";
    }
}

void expectTextsDrawn(const QImage& picture, const QWidget& screen, const QWidget* within)
{
    // Counts the labels whose pixels were examined, so a screen with no label, or with only hidden
    // ones, fails instead of passing without a check.
    int checked = 0;
    for (const KelvraTextLabel* label : (within ? within : &screen)->findChildren<KelvraTextLabel*>()) {
        if (!label->isVisibleTo(&screen) || label->text().trimmed().isEmpty() || label->width() <= 0 || label->height() <= 0) {
            continue;
        }
        SCOPED_TRACE(label->text().left(40).toStdString());
        // A label in a scrolled view shows only what its viewport lets through; any other is
        // whole or cut off.
        const QRect area = areaIn(screen, *label);
        if (!insideScrolledView(screen, *label)) {
            EXPECT_TRUE(picture.rect().contains(area)) << "cut off at an edge";
        }
        const QRect inside = shownArea(screen, *label).intersected(picture.rect());
        // Scrolled wholly out of view: there are no pixels to judge, and the label does not count
        // as checked.
        if (inside.isEmpty()) {
            continue;
        }
        // Glyph stems cover whole pixels, so the text's own colour shows, give or take rounding.
        EXPECT_GT(countPixels(picture, label->color(), inside, 24), 0)
            << "no pixel of " << label->color().name().toStdString() << " over " << commonestColor(picture, inside).name().toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 0) << "the picture shows no text";
}

void expectTextsShown(const QWidget& screen, const QStringList& texts)
{
    QStringList shown;
    for (const QWidget* widget : screen.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&screen)) {
            continue;
        }
        // QWidget::property gives an invalid value for a name the widget lacks, so both names can
        // be tried on each widget without knowing its class.
        for (const char* property : { "text", "plainText" }) {
            const QVariant text = widget->property(property);
            if (text.isValid() && text.canConvert<QString>()) {
                shown.append(text.toString());
            }
        }
    }
    for (const QString& text : texts) {
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&text](const QString& s) { return s.contains(text); }))
            << "no visible text holds \"" << text.toStdString() << "\"";
    }
}

QWidget* showInStack(QWidget* page, QSize size)
{
    auto* stack = new NavigationStackCompat(page);
    stack->resize(size);
    stack->show();
    return stack;
}

QImage grabWindow(QWidget* widget, const QString& area, const QString& name)
{
    // The picture covers the whole top-level window even when a nested widget is passed, so
    // positions in it are relative to that window.
    QWidget* window = widget->window();
    window->show();
    QApplication::processEvents();
    const QImage picture = window->grab().toImage();
    keepPicture(picture, area, name);
    return picture;
}

void tap(QWidget* widget, QPoint position)
{
    // Like the window system, deliver to the deepest widget under the point; an event it
    // ignores travels up to its parents.
    QWidget* target = widget->childAt(position);
    if (!target) {
        target = widget;
    }
    // The event needs the target's own coordinates: for a child at (40, 40), the point (50, 45) of
    // the widget becomes (10, 5). If no child lies there, the point stays as it is.
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(widget, position));
}

void tap(QWidget* widget)
{
    tap(widget, widget->rect().center());
}

} // namespace kelvra::test
