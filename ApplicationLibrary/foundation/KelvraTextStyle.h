#pragma once
// A named text style: a font and whether its digits take equal widths (so changing
// figures do not shift). Qt 6.4 has no switch for the font's tabular figures, so
// `draw` and `horizontalAdvance` set the digits in equal cells themselves.

#include <QFont>
#include <QString>

class QPainter;
class QPointF;

namespace kelvra {

class KelvraTextStyle {
public:
    explicit KelvraTextStyle(QFont font, bool monospacedDigits = false);

    const QFont& font() const { return m_font; }
    operator const QFont&() const { return m_font; }
    bool monospacedDigits() const { return m_monospacedDigits; }

    // Width of one line of `text` in this style.
    qreal horizontalAdvance(const QString& text) const;
    // Draws one line of `text` with its baseline starting at `origin`, in the pen's colour.
    void draw(QPainter& painter, const QPointF& origin, const QString& text) const;

    bool operator==(const KelvraTextStyle& other) const = default;

private:
    qreal digitCellWidth() const;

    QFont m_font;
    bool m_monospacedDigits;
};

} // namespace kelvra
