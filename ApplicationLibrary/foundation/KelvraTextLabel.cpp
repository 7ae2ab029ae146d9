/*
 * Shows text held as coloured runs, on one line or wrapped. There are two drawing routes, picked
 * by drawsDigitCells: single-line text in a style with monospaced digits is measured and drawn by
 * KelvraTextStyle, and the rest goes through a QTextLayout filled by layOut. Measuring and
 * painting must agree on the route, or the text may not fit the space it asked for. Setters that
 * affect size end in changed(), while colour and alignment only repaint.
 */
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace kelvra {

KelvraTextLabel::KelvraTextLabel(const QString& text, const KelvraTextStyle& textStyle, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_textStyle(textStyle)
    , m_color(color)
{
    setFont(textStyle.font());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setText(text);
}

QString KelvraTextLabel::text() const
{
    QString joined;
    for (const KelvraTextRun& run : m_runs) {
        joined += run.text;
    }
    return joined;
}

void KelvraTextLabel::setText(const QString& text)
{
    // setRuns compares colours as well as text, so setting the same words on a label with several
    // coloured runs still replaces them with one run.
    setRuns({ KelvraTextRun { text, m_color } });
}

void KelvraTextLabel::setRuns(const KelvraTextRuns& runs)
{
    // The same text again (a status that changed nothing shown) draws nothing.
    if (runs == m_runs) {
        return;
    }
    m_runs = runs;
    changed();
}

void KelvraTextLabel::setColor(const QColor& color)
{
    if (color == m_color) {
        return;
    }
    // Runs that followed the label's colour follow the new one.
    for (KelvraTextRun& run : m_runs) {
        if (run.color == m_color) {
            run.color = color;
        }
    }
    m_color = color;
    update();
}

void KelvraTextLabel::setTextStyle(const KelvraTextStyle& textStyle)
{
    m_textStyle = textStyle;
    setFont(textStyle.font());
    changed();
}

void KelvraTextLabel::setAlignment(Qt::Alignment alignment)
{
    // Only the top flag is checked when painting, so other vertical flags centre the text.
    m_alignment = alignment;
    update();
}

void KelvraTextLabel::setWrapping(bool wrapping)
{
    m_wrapping = wrapping;
    changed();
}

void KelvraTextLabel::setLineSpacing(qreal extraPixels)
{
    m_lineSpacing = extraPixels;
    changed();
}

void KelvraTextLabel::changed()
{
    updateGeometry();
    update();
}

bool KelvraTextLabel::drawsDigitCells() const
{
    return m_textStyle.monospacedDigits() && !m_wrapping;
}

qreal KelvraTextLabel::layOut(QTextLayout& layout, qreal width) const
{
    QString text = this->text();
    if (!m_wrapping && m_runs.size() == 1) {
        text = QFontMetricsF(m_textStyle.font()).elidedText(text, Qt::ElideRight, width);
    }
    // A text layout does not break at a line feed; in wrapped text a line separator is the
    // same break and keeps every run's position.
    if (m_wrapping) {
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    }
    layout.setText(text);
    layout.setFont(m_textStyle.font());
    QTextOption option(QStyle::visualAlignment(layoutDirection(), m_alignment & Qt::AlignHorizontal_Mask));
    option.setWrapMode(m_wrapping ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);

    QList<QTextLayout::FormatRange> formats;
    // Offsets count characters in the joined text: runs of 3 and 6 characters start at 0 and 3.
    int start = 0;
    for (const KelvraTextRun& run : m_runs) {
        QTextCharFormat format;
        format.setForeground(run.color);
        formats.append({start, int(run.text.size()), format});
        start += int(run.text.size());
    }
    layout.setFormats(formats);

    qreal y = 0;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set first: it decides how much text the line takes, and so its height
        // and where the next line begins.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + m_lineSpacing;
        ++lines;
    }
    layout.endLayout();
    // Spacing belongs between lines, so the last one is taken off: three 20-pixel lines with 4
    // extra reach 72 and return 68. With no lines, the font's height stands in.
    return lines > 0 ? y - m_lineSpacing : QFontMetricsF(m_textStyle.font()).height();
}

QSize KelvraTextLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_textStyle.font());
    qreal width = 0;
    for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
        width = qMax(width, drawsDigitCells() ? m_textStyle.horizontalAdvance(paragraph) : metrics.horizontalAdvance(paragraph));
    }
    const QMargins margins = contentsMargins();
    const int w = int(std::ceil(width)) + margins.left() + margins.right();
    // w already includes the margins, and heightForWidth takes them off again before laying out.
    return QSize(w, m_wrapping ? heightForWidth(w) : int(std::ceil(metrics.height())) + margins.top() + margins.bottom());
}

QSize KelvraTextLabel::minimumSizeHint() const
{
    // One-line labels elide and wrapped ones grow, so neither needs a minimum width.
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(),
                 int(std::ceil(QFontMetricsF(m_textStyle.font()).height())) + margins.top() + margins.bottom());
}

bool KelvraTextLabel::hasHeightForWidth() const
{
    return m_wrapping;
}

int KelvraTextLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    QTextLayout layout;
    // With margins wider than the label the text width would be negative, so it is held at 1 or
    // more.
    const qreal textWidth = qMax(1, width - margins.left() - margins.right());
    return int(std::ceil(layOut(layout, textWidth))) + margins.top() + margins.bottom();
}

void KelvraTextLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds = contentsRect();

    if (drawsDigitCells()) {
        const QFontMetricsF metrics(m_textStyle.font());
        // The total of all runs is needed before the first is drawn: 40 pixels of text in 100
        // start at 30 when centred.
        qreal width = 0;
        for (const KelvraTextRun& run : m_runs) {
            width += m_textStyle.horizontalAdvance(run.text);
        }
        const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), m_alignment & Qt::AlignHorizontal_Mask);
        qreal x = bounds.left();
        if (horizontal & Qt::AlignHCenter) {
            x += (bounds.width() - width) / 2;
        } else if (horizontal & Qt::AlignRight) {
            x += bounds.width() - width;
        }
        qreal top = bounds.top();
        if (!(m_alignment & Qt::AlignTop)) {
            top += (bounds.height() - metrics.height()) / 2;
        }
        for (const KelvraTextRun& run : m_runs) {
            painter.setPen(run.color);
            // draw expects the baseline, hence the added ascent; the text layout further down is
            // placed by its top-left corner.
            m_textStyle.draw(painter, QPointF(x, top + metrics.ascent()), run.text);
            x += m_textStyle.horizontalAdvance(run.text);
        }
        return;
    }

    QTextLayout layout;
    const qreal height = layOut(layout, bounds.width());
    qreal top = bounds.top();
    if (!(m_alignment & Qt::AlignTop)) {
        // Text taller than the label starts at the top instead of above it, so its first line
        // stays in view.
        top += qMax<qreal>(0, (bounds.height() - height) / 2);
    }
    painter.setPen(m_color);
    layout.draw(&painter, QPointF(bounds.left(), top));
}

} // namespace kelvra
