/*
 * Draws the product name in two colours as one word and offers the same colouring as text runs for
 * whole sentences. wordmarkFont is shared by measuring and painting, so the size hint matches what
 * is drawn. Setters that alter the text's extent go through changed, which renews both layout and
 * picture.
 */
#include "ApplicationLibrary/foundation/KelvraBrandWordmark.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraFont.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kelvra {

namespace {

QString firstHalf() { return QStringLiteral("Kel"); }
QString secondHalf() { return QStringLiteral("vra"); }
QString productName() { return QStringLiteral("Kelvra"); }

} // namespace

KelvraBrandWordmark::KelvraBrandWordmark(qreal size, const QColor& kelColor, qreal tracking, Style style, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_kelColor(kelColor)
    , m_tracking(tracking)
    , m_style(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(productName());
}

void KelvraBrandWordmark::setWordmarkSize(qreal size)
{
    m_size = size;
    changed();
}

void KelvraBrandWordmark::setKelColor(const QColor& color)
{
    m_kelColor = color;
    // A colour does not affect the size hint, so a repaint is enough.
    update();
}

void KelvraBrandWordmark::setTracking(qreal tracking)
{
    m_tracking = tracking;
    changed();
}

void KelvraBrandWordmark::setStyle(Style style)
{
    m_style = style;
    changed();
}

void KelvraBrandWordmark::changed()
{
    updateGeometry();
    update();
}

QFont KelvraBrandWordmark::font(qreal size, Style style)
{
    return KelvraFont::font(KelvraFont::Design::Default, size, style == Style::Home ? KelvraFont::Weight::Light : KelvraFont::Weight::Semibold);
}

QFont KelvraBrandWordmark::wordmarkFont() const
{
    QFont wordmark = font(m_size, m_style);
    wordmark.setLetterSpacing(QFont::AbsoluteSpacing, m_tracking);
    return wordmark;
}

KelvraTextRuns KelvraBrandWordmark::highlightedText(const QString& sentence, const QColor& color)
{
    // The text between the names is kept even when empty, so each gap between two parts stands for
    // one name: "Open Kelvra now" gives "Open ", "Kel", "vra", " now", and "Kelvra" alone gives an
    // empty run at either end. The list has at least one part, so taking the first holds for an
    // empty sentence too.
    const QStringList parts = sentence.split(productName(), Qt::KeepEmptyParts, Qt::CaseSensitive);
    KelvraTextRuns runs {{parts.first(), color}};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        runs.append({firstHalf(), color});
        runs.append({secondHalf(), KelvraColors::accent()});
        runs.append({parts.at(i), color});
    }
    return runs;
}

QSize KelvraBrandWordmark::sizeHint() const
{
    const QFontMetricsF metrics(wordmarkFont());
    // Rounded up, since cutting a fraction off the advance could clip the last letter.
    return QSize(int(std::ceil(metrics.horizontalAdvance(productName()))), int(std::ceil(metrics.height())));
}

QSize KelvraBrandWordmark::minimumSizeHint() const
{
    return sizeHint();
}

void KelvraBrandWordmark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = wordmarkFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const qreal width = metrics.horizontalAdvance(productName());
    // drawText takes the baseline, so the ascent is added to the top of the centred line.
    QPointF origin((this->width() - width) / 2, (height() - metrics.height()) / 2 + metrics.ascent());
    painter.setPen(m_kelColor);
    painter.drawText(origin, firstHalf());
    // The second half starts where the advance of the first ends, letter spacing included, so the
    // halves read as one word.
    origin.rx() += metrics.horizontalAdvance(firstHalf());
    painter.setPen(KelvraColors::accent());
    painter.drawText(origin, secondHalf());
}

} // namespace kelvra
