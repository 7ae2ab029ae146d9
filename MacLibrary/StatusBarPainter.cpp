/*
 * Draws the tray item's images: the icon alone, the icon in a square, or speed text beside the
 * icon. The drawing goes onto a transparent image in the colour for the highlight state, the
 * painter is ended, and withEdge() then puts an outline beneath the result. Images are set to 72
 * dots per inch, so the point sizes of StatusBarGeometry count as pixels. A null image means there
 * was nothing to draw.
 */
#include "MacLibrary/StatusBarPainter.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "MacLibrary/StatusBarGeometry.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QStringList>

namespace kelvra {
namespace {

// The icon's shape cut out of a fill in `color`.
void drawTintedIcon(QPainter& painter, const QIcon& icon, const QRectF& rect, const QColor& color)
{
    if (rect.isEmpty()) {
        return;
    }
    // At least one pixel each way, since a painter cannot open on an empty image.
    QImage layer = StatusBarPainter::transparentImage(rect.size().toSize().expandedTo(QSize(1, 1)));
    {
        QPainter layerPainter(&layer);
        layerPainter.fillRect(layer.rect(), color);
        // Keeps the fill in proportion to the icon's opacity, so the icon's own colours do not
        // matter: a half-transparent pixel ends up as half-transparent `color`.
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        icon.paint(&layerPainter, layer.rect());
    }
    painter.drawImage(rect, layer);
}

QFont speedFont(bool oneLine)
{
    QFont font = QGuiApplication::font();
    // Drawn into 72-dots-per-inch images: points are pixels.
    font.setPointSizeF(oneLine ? StatusBarGeometry::oneLineFontSize : StatusBarGeometry::twoLinesFontSize);
    return font;
}

} // namespace

StatusBarPainter::StatusBarPainter(std::optional<QIcon> icon) : m_icon(std::move(icon)) { }

// Without an icon the geometry gets no size and reserves neither icon width nor gap.
std::optional<QSizeF> StatusBarPainter::iconSize() const { return m_icon ? std::optional<QSizeF>(menuIconSize) : std::nullopt; }

QImage StatusBarPainter::transparentImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be filled before drawing.
    image.fill(Qt::transparent);
    // 72 dots per inch: a point is a pixel, as the sizes here are given.
    image.setDotsPerMeterX(2835);
    // 72 dots / 0.0254 m = 2834.6, rounded up.
    image.setDotsPerMeterY(2835);
    return image;
}

QColor StatusBarPainter::drawingColor(bool highlighted) { return highlighted ? KelvraColors::accent() : KelvraColors::textPrimary(); }

QColor StatusBarPainter::edgeColor() { return KelvraColors::background(); }

QImage StatusBarPainter::withEdge(const QImage& content)
{
    // The content's shape grown by a pixel on every side, in the edge colour, under it.
    QImage shape = transparentImage(content.size());
    {
        QPainter painter(&shape);
        painter.drawImage(0, 0, content);
        // Replaces the colour but keeps the content's opacity, which leaves a flat silhouette.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shape.rect(), edgeColor());
    }
    QImage image = transparentImage(content.size());
    QPainter painter(&image);
    // Nine shifted copies make the outline: a lone pixel at (5, 5) grows to the block from 4 to 6
    // and is then drawn again on top. Growth past the image's border is cut off.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            painter.drawImage(dx, dy, shape);
        }
    }
    painter.drawImage(0, 0, content);
    return image;
}

QImage StatusBarPainter::iconImage(qreal thickness, bool highlighted) const
{
    if (!m_icon) {
        return {};
    }
    const QSize size = StatusBarGeometry::iconModeSize(thickness, iconSize());
    const QRectF rect = StatusBarGeometry::iconRect(size, iconSize(), false);
    if (size.isEmpty() || rect.isEmpty()) {
        return {};
    }
    QImage image = transparentImage(size);
    QPainter painter(&image);
    drawTintedIcon(painter, *m_icon, rect, drawingColor(highlighted));
    painter.end();
    return withEdge(image);
}

QImage StatusBarPainter::squareIconImage(int side, bool highlighted) const
{
    // The smallest side, 4, leaves 2 by 2 pixels for the icon inside the edge.
    if (!m_icon || side < 4) {
        return {};
    }
    QImage image = transparentImage(QSize(side, side));
    QPainter painter(&image);
    // A pixel on every side for the edge.
    drawTintedIcon(painter, *m_icon, QRectF(1, 1, side - 2, side - 2), drawingColor(highlighted));
    painter.end();
    return withEdge(image);
}

QImage StatusBarPainter::textImage(QSize size, const QString& text, bool highlighted, bool oneLine) const
{
    if (size.isEmpty()) {
        return {};
    }
    const QColor color = drawingColor(highlighted);
    QImage image = transparentImage(size);
    QPainter painter(&image);
    if (m_icon) {
        drawTintedIcon(painter, *m_icon, StatusBarGeometry::iconRect(size, iconSize(), true), color);
    }
    const QFont font = speedFont(oneLine);
    // Measured against the image, so the widths use its 72 dots per inch and not the screen's.
    const QFontMetricsF metrics(font, &image);
    // split() returns at least one entry even for empty text, so lines.first() is valid below.
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qreal lineHeight = oneLine ? StatusBarGeometry::oneLineHeight : StatusBarGeometry::twoLinesLineHeight;
    const QRectF box = StatusBarGeometry::textBox(size, iconSize(), oneLine, lineHeight * lines.size());
    painter.setFont(font);
    painter.setPen(color);
    // Keeps text that is too wide from running into the icon.
    painter.setClipRect(box);
    if (oneLine) {
        // Centres the line by its font metrics: height 22, ascent 10 and descent 3 give 4.5 + 10 =
        // 14.5.
        const qreal baseline = (size.height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
        painter.drawText(QPointF(box.right() - metrics.horizontalAdvance(lines.first()), baseline), lines.first());
    } else {
        for (int index = 0; index < lines.size(); ++index) {
            // Two lines of 9 in a 22-pixel image start at 2 and 11.
            const QRectF line(box.left(), box.top() + index * lineHeight, box.width(), lineHeight);
            painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, lines.at(index));
        }
    }
    // withEdge() reads the image, so drawing has to be finished first.
    painter.end();
    return withEdge(image);
}

} // namespace kelvra
