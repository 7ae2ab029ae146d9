/*
 * Measures and draws text so that digits can take equal widths whatever the font does. With the
 * flag set, horizontalAdvance and draw both split the text with forEachRun and give digits the
 * width from digitCellWidth; they must stay in step, since KelvraTextLabel places runs by the
 * measured width. Without it, both pass the whole text to Qt.
 */
#include "ApplicationLibrary/foundation/KelvraTextStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <functional>

namespace kelvra {

namespace {

bool isDigit(QChar c)
{
    // ASCII digits only, the same ten that digitCellWidth measures.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Splits `text` into runs of digits and runs of other characters, in order.
void forEachRun(const QString& text, const std::function<void(const QString&, bool)>& visit)
{
    // The text 12:05 is visited as 12, a colon and 05. A run's first character always matches
    // itself, so each pass moves on, and empty text makes no visit.
    qsizetype start = 0;
    while (start < text.size()) {
        const bool digits = isDigit(text.at(start));
        qsizetype end = start;
        while (end < text.size() && isDigit(text.at(end)) == digits) {
            ++end;
        }
        visit(text.mid(start, end - start), digits);
        start = end;
    }
}

} // namespace

KelvraTextStyle::KelvraTextStyle(QFont font, bool monospacedDigits)
    : m_font(std::move(font))
    , m_monospacedDigits(monospacedDigits)
{
}

qreal KelvraTextStyle::digitCellWidth() const
{
    const QFontMetricsF metrics(m_font);
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        widest = qMax(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    }
    return widest;
}

qreal KelvraTextStyle::horizontalAdvance(const QString& text) const
{
    const QFontMetricsF metrics(m_font);
    if (!m_monospacedDigits) {
        return metrics.horizontalAdvance(text);
    }
    const qreal cell = digitCellWidth();
    qreal width = 0;
    forEachRun(text, [&](const QString& run, bool digits) {
        // With 8-pixel cells and a 3-pixel colon, 12:05 measures 16 + 3 + 16 = 35.
        width += digits ? cell * run.size() : metrics.horizontalAdvance(run);
    });
    return width;
}

void KelvraTextStyle::draw(QPainter& painter, const QPointF& origin, const QString& text) const
{
    painter.save();
    painter.setFont(m_font);
    if (!m_monospacedDigits) {
        painter.drawText(origin, text);
        painter.restore();
        return;
    }
    const QFontMetricsF metrics(m_font);
    const qreal cell = digitCellWidth();
    qreal x = origin.x();
    forEachRun(text, [&](const QString& run, bool digits) {
        if (!digits) {
            painter.drawText(QPointF(x, origin.y()), run);
            x += metrics.horizontalAdvance(run);
            return;
        }
        for (const QChar digit : run) {
            // Centres the digit in its cell: a digit 5 pixels wide in an 8-pixel cell moves in by
            // 1.5.
            const qreal inset = (cell - metrics.horizontalAdvance(digit)) / 2;
            painter.drawText(QPointF(x + inset, origin.y()), QString(digit));
            x += cell;
        }
    });
    painter.restore();
}

} // namespace kelvra
