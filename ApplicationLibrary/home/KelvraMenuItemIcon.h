#pragma once
// The pictogram of one menu-drawer row: a 23-pixel canvas on which the glyph is stroked in
// the row's icon colour. Hidden from accessibility; the row carries the title.

#include "ApplicationLibrary/home/KelvraMenuGlyphKind.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace kelvra {

class KelvraMenuItemIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 23;

    KelvraMenuItemIcon(KelvraMenuGlyphKind glyph, const QColor& iconColor, QWidget* parent = nullptr);

    KelvraMenuGlyphKind glyph() const { return m_glyph; }
    QColor iconColor() const { return m_color; }

    // Draws `glyph` for a canvas of `size`: the design's 24-unit grid scaled by the shorter
    // side, so a glyph keeps its proportions in any canvas.
    static void draw(QPainter& painter, KelvraMenuGlyphKind glyph, const QColor& color, const QSizeF& size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KelvraMenuGlyphKind m_glyph;
    QColor m_color;
};

} // namespace kelvra
