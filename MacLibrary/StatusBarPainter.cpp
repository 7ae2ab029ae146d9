#include "MacLibrary/StatusBarPainter.h"

#include "MacLibrary/StatusBarGeometry.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QStringList>

namespace kelvra {
namespace {

// The icon's shape cut out of a fill in `color`.
void drawTintedIcon(QPainter& painter, const QIcon& icon, const QRectF& rect, const QColor& color)
{
    if (rect.isEmpty()) {
        return;
    }
    QImage layer = StatusBarPainter::transparentImage(rect.size().toSize().expandedTo(QSize(1, 1)));
    {
        QPainter layerPainter(&layer);
        layerPainter.fillRect(layer.rect(), color);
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

std::optional<QSizeF> StatusBarPainter::iconSize() const { return m_icon ? std::optional<QSizeF>(menuIconSize) : std::nullopt; }

QImage StatusBarPainter::transparentImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // 72 dots per inch: a point is a pixel, as the sizes here are given.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
}

QColor StatusBarPainter::drawingColor(bool highlighted)
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(highlighted ? QPalette::HighlightedText : QPalette::WindowText);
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
    return image;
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
    const QFontMetricsF metrics(font, &image);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qreal lineHeight = oneLine ? StatusBarGeometry::oneLineHeight : StatusBarGeometry::twoLinesLineHeight;
    const QRectF box = StatusBarGeometry::textBox(size, iconSize(), oneLine, lineHeight * lines.size());
    painter.setFont(font);
    painter.setPen(color);
    painter.setClipRect(box);
    if (oneLine) {
        const qreal baseline = (size.height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
        painter.drawText(QPointF(box.right() - metrics.horizontalAdvance(lines.first()), baseline), lines.first());
    } else {
        for (int index = 0; index < lines.size(); ++index) {
            const QRectF line(box.left(), box.top() + index * lineHeight, box.width(), lineHeight);
            painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, lines.at(index));
        }
    }
    return image;
}

} // namespace kelvra
