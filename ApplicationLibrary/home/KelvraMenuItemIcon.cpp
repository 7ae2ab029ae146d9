/*
 * Draws a menu row's pictogram from vector paths rather than from an image. paintEvent hands the
 * widget's stored glyph, colour and size to the static draw, which works equally on a painter the
 * caller supplies. draw wraps that painter in a Grid, which turns 24-unit design coordinates into
 * canvas coordinates, and drawGlyph sends the shapes of the chosen glyph through it. The
 * background is not filled, so whatever lies behind shows between the strokes.
 */
#include "ApplicationLibrary/home/KelvraMenuItemIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kelvra {
namespace {

// Shapes in the design's 24-unit grid, y growing downwards.
class Grid {
public:
    Grid(QPainter& painter, const QColor& color, qreal unit) : m_painter(painter), m_color(color), m_unit(unit)
    {
        // The stroke width is in grid units like the shapes, so both scale together: on the
        // 23-pixel canvas a unit is 23 / 24 = 0.958 pixels and the line is about 1.49 pixels wide.
        QPen pen(color, 1.55 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        m_pen = pen;
    }

    QPointF p(qreal x, qreal y) const { return { x * m_unit, y * m_unit }; }
    QRectF r(qreal x, qreal y, qreal w, qreal h) const { return { x * m_unit, y * m_unit, w * m_unit, h * m_unit }; }

    void stroke(const QPainterPath& path) { m_painter.strokePath(path, m_pen); }
    void circle(qreal x, qreal y, qreal w, qreal h)
    {
        QPainterPath path;
        path.addEllipse(r(x, y, w, h));
        stroke(path);
    }
    void rounded(qreal x, qreal y, qreal w, qreal h, qreal radius)
    {
        QPainterPath path;
        path.addRoundedRect(r(x, y, w, h), radius * m_unit, radius * m_unit);
        stroke(path);
    }
    void line(qreal x1, qreal y1, qreal x2, qreal y2)
    {
        QPainterPath path(p(x1, y1));
        path.lineTo(p(x2, y2));
        stroke(path);
    }
    // An arc whose angles grow from +x towards +y (clockwise on screen).
    void arc(qreal cx, qreal cy, qreal radius, qreal from, qreal to)
    {
        // Qt counts arc angles anticlockwise, so the start and the sweep are both negated. arc(12,
        // 12, 8, 180, 360) starts at (4, 12) and sweeps -180 degrees over the top (12, 4) to (20,
        // 12). arcMoveTo has to come first, or arcTo would draw a line from the path's origin to
        // the start of the arc.
        QPainterPath path;
        const QRectF bounds = r(cx - radius, cy - radius, 2 * radius, 2 * radius);
        path.arcMoveTo(bounds, -from);
        path.arcTo(bounds, -from, -(to - from));
        stroke(path);
    }
    void dot(qreal cx, qreal cy, qreal radius)
    {
        QPainterPath path;
        path.addEllipse(p(cx, cy), radius * m_unit, radius * m_unit);
        // A filled dot ends exactly at its radius, while a stroked shape reaches half a pen width,
        // 0.775 units, beyond its outline.
        m_painter.fillPath(path, m_color);
    }

private:
    QPainter& m_painter;
    QColor m_color;
    qreal m_unit;
    QPen m_pen;
};

void drawGlyph(Grid& g, KelvraMenuGlyphKind glyph)
{
    // Without a default branch, a value outside the enumeration leaves the canvas untouched.
    switch (glyph) {
    case KelvraMenuGlyphKind::account:
        g.circle(8.85, 4.35, 6.3, 6.3);
        g.arc(12, 15.5, 7.6, 205, 515);
        return;
    case KelvraMenuGlyphKind::devices:
        g.rounded(7, 2.5, 10, 19, 2.2);
        g.line(10, 5.5, 14, 5.5);
        g.dot(12, 18.5, 0.8);
        return;
    case KelvraMenuGlyphKind::region:
        g.circle(3.7, 3.7, 16.6, 16.6);
        // The narrow ellipse has the circle's centre and height, so the two touch at the top and
        // the bottom.
        g.circle(8, 3.7, 8, 16.6);
        g.line(4, 12, 20, 12);
        return;
    case KelvraMenuGlyphKind::apps:
        for (const QPointF& corner : { QPointF(4, 4), QPointF(13, 4), QPointF(4, 13), QPointF(13, 13) }) {
            g.rounded(corner.x(), corner.y(), 6, 6, 1.4);
        }
        return;
    case KelvraMenuGlyphKind::appFilter: {
        g.rounded(3, 3, 10, 10, 2);
        QPainterPath funnel(g.p(12, 13));
        for (const QPointF& point : { QPointF(21, 13), QPointF(17.6, 17), QPointF(17.6, 21), QPointF(15.4, 19.8), QPointF(15.4, 17) }) {
            funnel.lineTo(g.p(point.x(), point.y()));
        }
        // Closing adds the edge from (15.4, 17) back to (12, 13) and joins the lines there instead
        // of leaving two loose ends.
        funnel.closeSubpath();
        g.stroke(funnel);
        return;
    }
    case KelvraMenuGlyphKind::privacy: {
        QPainterPath shield(g.p(12, 3));
        shield.lineTo(g.p(19, 6));
        shield.lineTo(g.p(18, 14));
        shield.quadTo(g.p(17, 18.2), g.p(12, 21));
        shield.quadTo(g.p(7, 18.2), g.p(6, 14));
        shield.lineTo(g.p(5, 6));
        shield.closeSubpath();
        g.stroke(shield);
        g.line(12, 7, 12, 16);
        return;
    }
    case KelvraMenuGlyphKind::support: {
        g.arc(12, 12, 8, 180, 360);
        g.rounded(3.5, 11, 3.8, 7, 1.5);
        g.rounded(16.7, 11, 3.8, 7, 1.5);
        // The cord starts on the lower edge of the right-hand cup, at 11 + 7 = 18, and its round
        // end at x 14 runs into the dot, which reaches 12.8 + 1.1 = 13.9.
        QPainterPath cord(g.p(18.5, 18));
        cord.lineTo(g.p(18.5, 19));
        cord.lineTo(g.p(14, 19));
        g.stroke(cord);
        g.dot(12.8, 19, 1.1);
        return;
    }
    case KelvraMenuGlyphKind::about:
        g.circle(3.5, 3.5, 17, 17);
        g.dot(12, 7.7, 0.8);
        g.line(12, 11, 12, 16.5);
        return;
    case KelvraMenuGlyphKind::language:
        g.rounded(2.8, 4, 12.5, 10, 2.5);
        g.line(6, 14, 5, 17);
        g.rounded(9, 10, 12, 9, 2.5);
        g.line(18, 19, 19, 21);
        return;
    }
}

} // namespace

KelvraMenuItemIcon::KelvraMenuItemIcon(KelvraMenuGlyphKind glyph, const QColor& iconColor, QWidget* parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_color(iconColor)
{
    setFixedSize(side, side);
    // Presses go to the widget underneath, so the icon does not block clicks on its row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

void KelvraMenuItemIcon::draw(QPainter& painter, KelvraMenuGlyphKind glyph, const QColor& color, const QSizeF& size)
{
    // Paths are stroked and filled with an explicit pen and colour, so the render hint is the only
    // painter state that has to be put back for the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The grid begins at the painter's origin and is not centred: on a 48 by 24 canvas the unit is
    // 1 and the glyph fills the left half. A caller that wants it elsewhere translates the painter
    // first.
    Grid grid(painter, color, std::min(size.width(), size.height()) / 24);
    drawGlyph(grid, glyph);
    painter.restore();
}

void KelvraMenuItemIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    draw(painter, m_glyph, m_color, QSizeF(size()));
}

} // namespace kelvra
