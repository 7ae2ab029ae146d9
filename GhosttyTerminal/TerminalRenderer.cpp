/*
 * Turns terminal cells into painted pixels on a fixed grid. configure must run first: it derives
 * the cell size, the line positions and four font variants that the drawing methods share. drawRow
 * resolves each cell to a style, gathers neighbouring ASCII cells of equal style into one drawRun,
 * and sends other characters singly to drawCharacter, which fits them to their cells. Both leave
 * the default background unpainted, so the caller has to fill the frame with it beforehand. The
 * cursor and the preedit text go on top through the same two methods.
 */
#include "GhosttyTerminal/TerminalRenderer.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPath>

#include <cmath>

namespace kelvra {

namespace {

// Converts one sRGB channel from 0..255 to linear light in 0..1, with the straight segment near
// black that the WCAG luminance formula uses.
double channel(double value)
{
    value /= 255.0;
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

// The WCAG contrast ratio, from 1 for equal luminance to 21 for black on white (1.05 / 0.05). The
// order of the colours does not matter, and alpha is ignored.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Interpolates each channel, giving `from` at t = 0 and `to` at t = 1. Alpha is not carried over:
// the result is opaque.
QColor mix(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
        float(from.greenF() + (to.greenF() - from.greenF()) * t), float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// The foreground moved towards black or white just far enough to reach `ratio` against
// the background (or as far as it goes).
QColor withContrast(const QColor& foreground, const QColor& background, double ratio)
{
    // A ratio of 1 or less turns the adjustment off, since no pair of colours has a lower
    // contrast.
    if (ratio <= 1 || contrast(foreground, background) >= ratio) {
        return foreground;
    }
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    const QColor target = contrast(white, background) >= contrast(black, background) ? white : black;
    // Bisection: `high` is either a mix that reached the ratio or still 1, so returning it never
    // gives a tested mix that fell short. Ten halvings narrow the interval to 1/1024. If no step
    // reaches the ratio, the result is pure black or white.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 10; ++step) {
        const double middle = (low + high) / 2;
        if (contrast(mix(foreground, target, middle), background) >= ratio) {
            high = middle;
        } else {
            low = middle;
        }
    }
    return mix(foreground, target, high);
}

bool isAsciiText(char32_t ch)
{
    return ch >= 0x20 && ch < 0x7f;
}

struct WideRange {
    char32_t first;
    char32_t last;
};

// Both ends of a range belong to it. The lookup scans the whole table in turn, so it does not
// depend on the ascending order.
constexpr WideRange wideRanges[] = {
    { 0x1100, 0x115F }, { 0x231A, 0x231B }, { 0x2329, 0x232A }, { 0x23E9, 0x23EC }, { 0x23F0, 0x23F0 },
    { 0x23F3, 0x23F3 }, { 0x25FD, 0x25FE }, { 0x2614, 0x2615 }, { 0x2648, 0x2653 }, { 0x267F, 0x267F },
    { 0x2693, 0x2693 }, { 0x26A1, 0x26A1 }, { 0x26AA, 0x26AB }, { 0x26BD, 0x26BE }, { 0x26C4, 0x26C5 },
    { 0x26CE, 0x26CE }, { 0x26D4, 0x26D4 }, { 0x26EA, 0x26EA }, { 0x26F2, 0x26F3 }, { 0x26F5, 0x26F5 },
    { 0x26FA, 0x26FA }, { 0x26FD, 0x26FD }, { 0x2705, 0x2705 }, { 0x270A, 0x270B }, { 0x2728, 0x2728 },
    { 0x274C, 0x274C }, { 0x274E, 0x274E }, { 0x2753, 0x2755 }, { 0x2757, 0x2757 }, { 0x2795, 0x2797 },
    { 0x27B0, 0x27B0 }, { 0x27BF, 0x27BF }, { 0x2B1B, 0x2B1C }, { 0x2B50, 0x2B50 }, { 0x2B55, 0x2B55 },
    { 0x2E80, 0x303E }, { 0x3041, 0x33FF }, { 0x3400, 0x4DBF }, { 0x4E00, 0x9FFF }, { 0xA000, 0xA4CF },
    { 0xA960, 0xA97F }, { 0xAC00, 0xD7A3 }, { 0xF900, 0xFAFF }, { 0xFE10, 0xFE19 }, { 0xFE30, 0xFE6F },
    { 0xFF00, 0xFF60 }, { 0xFFE0, 0xFFE6 }, { 0x1F300, 0x1F64F }, { 0x1F680, 0x1F6FF }, { 0x1F900, 0x1F9FF },
    { 0x20000, 0x2FFFD }, { 0x30000, 0x3FFFD },
};

// The text becomes UTF-16, so a character above 0xFFFF takes two QChars; the string's length is
// not a count of cells.
QString textOf(const TerminalLine& line, int column)
{
    const std::u32string chars = line.characters(column);
    return QString::fromUcs4(chars.data(), qsizetype(chars.size()));
}

} // namespace

int TerminalRenderer::characterWidth(char32_t ch)
{
    if (ch < 0x300) {
        return ch < 0x20 ? 0 : 1;
    }
    const QChar::Category category = QChar::category(ch);
    // Marks are tested before the wide ranges because some lie inside them: U+3099 is a
    // non-spacing mark between 0x3041 and 0x33FF and must give 0, not 2. U+200B is named because
    // its category is not a mark.
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing || ch == 0x200B) {
        return 0;
    }
    for (const WideRange& range : wideRanges) {
        if (ch >= range.first && ch <= range.last) {
            return 2;
        }
    }
    return 1;
}

bool TerminalRenderer::configure(const TerminalKitSettings& settings, double fontSize, double scale)
{
    m_settings = settings;
    // A scale of zero or less would give no usable font size, so it counts as 1.
    m_scale = scale > 0 ? scale : 1;
    QFont base = settings.fontFamily.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                               : QFont(settings.fontFamily);
    base.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    base.setFixedPitch(true);
    base.setKerning(false);
    // The scale goes into the pixel size, so all metrics below are already scaled: 13 at scale 1.5
    // gives 19.5, rounded to 20.
    base.setPixelSize(std::max(1, int(std::lround(fontSize * m_scale))));

    const QFontMetricsF metrics(base);
    const double advance = metrics.horizontalAdvance(QLatin1Char('M'));
    CellMetrics cell;
    // Cells are whole pixels, rounded up so that glyphs fit. The 0.01 absorbs floating-point
    // noise: 8.004 stays 8, while 8.4 becomes 9.
    cell.width = std::max(1, int(std::ceil(advance - 0.01)));
    cell.height = std::max(1, int(std::ceil(metrics.height() - 0.01)));
    cell.ascent = int(std::lround(metrics.ascent()));
    m_lineWidth = std::max(1.0, std::round(metrics.lineWidth()));
    m_underlineOffset = std::max(1.0, metrics.underlinePos());
    m_strikeOffset = metrics.strikeOutPos();

    // Bit 0 of the index is bold and bit 1 italic; fontFor builds its index the same way, so the
    // two must change together.
    for (int variant = 0; variant < 4; ++variant) {
        QFont font = base;
        font.setBold((variant & 1) != 0);
        font.setItalic((variant & 2) != 0);
        // Every glyph of the primary font then advances by exactly one cell, so a run of
        // text drawn at once stays on the grid.
        const double own = QFontMetricsF(font).horizontalAdvance(QLatin1Char('M'));
        // With a cell of 9 and an advance of 8.4, each glyph gets 0.6 extra; a variant wider than
        // the cell gets a negative spacing.
        font.setLetterSpacing(QFont::AbsoluteSpacing, cell.width - own);
        m_fonts[size_t(variant)] = font;
    }
    // Only width, height and ascent are compared. New colours or fonts that leave these equal
    // still take effect but answer false.
    const bool changed = !(cell == m_cell);
    m_cell = cell;
    return changed;
}

QColor TerminalRenderer::defaultBackground() const
{
    QColor background = m_settings.background;
    background.setAlphaF(float(std::clamp(m_settings.backgroundOpacity, 0.0, 1.0)));
    return background;
}

// The default flags are tested first because libvterm keeps them beside the colour's type: a
// default colour also carries an RGB or indexed value, which must not win over the settings.
QColor TerminalRenderer::color(const VTermColor& value, bool foreground) const
{
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&value)) {
        return m_settings.foreground;
    }
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&value)) {
        return defaultBackground();
    }
    if (VTERM_COLOR_IS_INDEXED(&value)) {
        return m_settings.palette[value.indexed.idx];
    }
    return QColor(value.rgb.red, value.rgb.green, value.rgb.blue);
}

// The order of the steps matters: bold colour, reverse, selection, contrast, then hiding. Each
// works on the colours the step before it left.
TerminalRenderer::Style TerminalRenderer::styleOf(const TerminalCell& cell, bool selected, bool blinkVisible) const
{
    Style style;
    style.attributes = cell.attributes;
    style.foreground = color(cell.fg, true);
    style.background = color(cell.bg, false);
    // Only text in the default foreground takes the bold colour; a colour chosen by the program
    // stays.
    if ((cell.attributes & TerminalCell::bold) && m_settings.boldColor && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
        style.foreground = *m_settings.boldColor;
    }
    // The default background may be translucent, and after the swap it would make the text
    // see-through, so both colours become opaque.
    if (cell.attributes & TerminalCell::reverse) {
        std::swap(style.foreground, style.background);
        style.foreground.setAlpha(255);
        style.background.setAlpha(255);
    }
    if (selected) {
        if (m_settings.selectionBackground) {
            style.background = *m_settings.selectionBackground;
            if (m_settings.selectionForeground) {
                style.foreground = *m_settings.selectionForeground;
            }
        } else {
            // Without a selection colour the selection is shown by swapping, so a selected cell
            // that is also reversed returns to its original colours, though opaque.
            std::swap(style.foreground, style.background);
            style.foreground.setAlpha(255);
            style.background.setAlpha(255);
        }
    }
    QColor opaqueBackground = style.background;
    opaqueBackground.setAlpha(255);
    style.foreground = withContrast(style.foreground, opaqueBackground, m_settings.minimumContrast);
    // Hiding comes after the contrast step, which could otherwise turn the transparent colour into
    // a visible one. The drawing methods take alpha 0 as the sign to skip text and decorations;
    // the background is still painted.
    if (((cell.attributes & TerminalCell::blink) && !blinkVisible) || (cell.attributes & TerminalCell::concealed)) {
        style.foreground = Qt::transparent;
    }
    return style;
}

const QFont& TerminalRenderer::fontFor(quint16 attributes) const
{
    const int variant = ((attributes & TerminalCell::bold) ? 1 : 0) | ((attributes & TerminalCell::italic) ? 2 : 0);
    return m_fonts[size_t(variant)];
}

void TerminalRenderer::drawDecorations(QPainter& painter, QRectF span, const Style& style) const
{
    const quint16 a = style.attributes;
    if (!(a & (TerminalCell::underlineMask | TerminalCell::strike)) || style.foreground.alpha() == 0) {
        return;
    }
    const double baseline = span.top() + m_cell.ascent;
    const double thickness = m_lineWidth;
    // Keeps the line inside the cell: with the top at 0, height 16, ascent 12, offset 4 and
    // thickness 1, it moves from 16 up to 15.
    const double underline = std::min(baseline + m_underlineOffset, span.bottom() - thickness);
    if (a & TerminalCell::underlineSingle) {
        painter.fillRect(QRectF(span.left(), underline, span.width(), thickness), style.foreground);
    } else if (a & TerminalCell::underlineDouble) {
        // Two thicknesses up leaves a gap of one thickness between the lines, unless the upper
        // line would come closer than one pixel to the baseline.
        const double upper = std::max(baseline + 1, underline - 2 * thickness);
        painter.fillRect(QRectF(span.left(), upper, span.width(), thickness), style.foreground);
        painter.fillRect(QRectF(span.left(), underline, span.width(), thickness), style.foreground);
    } else if (a & TerminalCell::underlineCurly) {
        QPainterPath wave;
        const double amplitude = std::max(1.0, thickness);
        // Half a cell per wave makes neighbouring spans join: a cell 10 wide holds two waves of 5.
        // Cells narrower than 8 use the minimum of 4 instead.
        const double period = std::max(4.0, m_cell.width / 2.0);
        const double middle = underline - amplitude / 2;
        wave.moveTo(span.left(), middle);
        // Each turn adds one crest and one trough. The last may run past the span, which is why
        // the painter is clipped to it.
        for (double x = span.left(); x < span.right(); x += period) {
            wave.quadTo(x + period / 4, middle - amplitude, x + period / 2, middle);
            wave.quadTo(x + 3 * period / 4, middle + amplitude, x + period, middle);
        }
        painter.save();
        painter.setClipRect(span);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(style.foreground, thickness));
        painter.drawPath(wave);
        painter.restore();
    }
    if (a & TerminalCell::strike) {
        painter.fillRect(QRectF(span.left(), baseline - m_strikeOffset, span.width(), thickness), style.foreground);
    }
}

void TerminalRenderer::drawRun(QPainter& painter, QPointF origin, const QString& text, const Style& style, int cells) const
{
    const QRectF span(origin.x(), origin.y(), double(cells) * m_cell.width, m_cell.height);
    // The default background is already in the frame; painting it again would blend a translucent
    // colour with itself and make it denser.
    if (style.background != defaultBackground()) {
        painter.fillRect(span, style.background);
    }
    // Blank text needs no glyphs, but the decorations are drawn regardless, so underlined spaces
    // show their line.
    if (style.foreground.alpha() != 0 && !text.trimmed().isEmpty()) {
        painter.setFont(fontFor(style.attributes));
        painter.setPen(style.foreground);
        painter.drawText(QPointF(origin.x(), origin.y() + m_cell.ascent), text);
    }
    drawDecorations(painter, span, style);
}

void TerminalRenderer::drawRow(QPainter& painter, QPoint origin, const TerminalLine& line, int columns,
    RowSelection selection, bool blinkVisible) const
{
    // The first cell's attributes decide the size for the whole row; an empty line has no first
    // cell and is drawn normally.
    const bool doubleWidth = !line.cells.empty()
        && (line.cells.front().attributes & (TerminalCell::doubleWidthLine | TerminalCell::doubleHeightTop | TerminalCell::doubleHeightBottom));
    painter.save();
    if (doubleWidth) {
        const quint16 a = line.cells.front().attributes;
        // The clip is set before the painter is moved and scaled, so it stays the row's real
        // rectangle and cuts off whatever the doubling pushes outside.
        painter.setClipRect(QRect(origin, QSize(columns * m_cell.width, m_cell.height)));
        painter.translate(origin);
        const bool tall = a & (TerminalCell::doubleHeightTop | TerminalCell::doubleHeightBottom);
        if (a & TerminalCell::doubleHeightBottom) {
            // The doubled glyphs are two rows high. Moving them up by one row puts their lower
            // half inside the clip, while the top line shows the upper half.
            painter.translate(0, -m_cell.height);
        }
        painter.scale(2, tall ? 2 : 1);
        origin = QPoint(0, 0);
        // Each column now covers two, so half as many fit. Rounding up keeps a partial one: 81
        // columns give 41, the last cut by the clip.
        columns = (columns + 1) / 2;
    }

    QString run;
    Style runStyle;
    int runStart = 0;
    // Draws the pending run over the cells from runStart up to, but not including, `end`; it does
    // nothing when no run is open.
    const auto flush = [&](int end) {
        if (!run.isEmpty()) {
            drawRun(painter, QPointF(origin.x() + runStart * m_cell.width, origin.y()), run, runStyle, end - runStart);
            run.clear();
        }
    };
    for (int column = 0; column < columns; ++column) {
        const TerminalCell cell = line.at(column);
        if (cell.width == 0) {
            continue;
        }
        const bool selected = column >= selection.start && column < selection.end;
        const Style style = styleOf(cell, selected, blinkVisible);
        // Only these cells can share one drawText call, because the fonts' letter spacing keeps
        // them on the grid. An empty cell joins as a space, so its background and underline are
        // drawn too.
        const bool plain = (cell.ch == 0 || isAsciiText(cell.ch)) && cell.extra == 0 && cell.width == 1
            && !(cell.attributes & TerminalCell::alternateFont);
        if (plain && !run.isEmpty() && style == runStyle) {
            run += QChar(cell.ch == 0 ? U' ' : cell.ch);
            continue;
        }
        // A change of style or a character that is not plain closes the run: red "ab" followed by
        // blue "c" draws columns 0 and 1 here and starts a new run at 2.
        flush(column);
        if (plain) {
            run = QChar(cell.ch == 0 ? U' ' : cell.ch);
            runStyle = style;
            runStart = column;
            continue;
        }
        drawCharacter(painter, QPointF(origin.x() + column * m_cell.width, origin.y()), textOf(line, column), style,
            std::max(1, int(cell.width)));
    }
    flush(columns);
    painter.restore();
}

void TerminalRenderer::drawCharacter(QPainter& painter, QPointF origin, const QString& text, const Style& style, int cells) const
{
    const QRectF span(origin.x(), origin.y(), double(cells) * m_cell.width, m_cell.height);
    if (style.background != defaultBackground()) {
        painter.fillRect(span, style.background);
    }
    if (style.foreground.alpha() != 0 && !text.isEmpty()) {
        const QFont& font = fontFor(style.attributes);
        QFont plain = font;
        // The spacing that fits the primary font to the grid would distort the measured advance,
        // and with it the centring and narrowing.
        plain.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        const double advance = QFontMetricsF(plain).horizontalAdvance(text);
        painter.setFont(plain);
        painter.setPen(style.foreground);
        // A glyph from a fallback font (CJK, emoji) may be wider than its cells: it is
        // narrowed to fit, never allowed to spill into the next cell.
        if (advance > span.width() + 0.5) {
            // An advance of 24 in a span of 20 is scaled to 20/24 of its width; the height stays.
            // The origin moves to the baseline first so that scaling keeps the left edge in place.
            painter.save();
            painter.translate(span.left(), span.top() + m_cell.ascent);
            painter.scale(span.width() / advance, 1);
            painter.drawText(QPointF(0, 0), text);
            painter.restore();
        } else {
            // The spare width is split evenly: an advance of 16 in a span of 20 starts 2 pixels
            // in.
            painter.drawText(QPointF(span.left() + (span.width() - advance) / 2, span.top() + m_cell.ascent), text);
        }
    }
    drawDecorations(painter, span, style);
}

void TerminalRenderer::drawCursor(QPainter& painter, QPoint origin, const TerminalLine& line, int column, CursorShape shape) const
{
    const TerminalCell cell = line.at(column);
    const int cells = cell.width == 2 ? 2 : 1;
    const QRect rect(origin, QSize(cells * m_cell.width, m_cell.height));
    QColor cursor = m_settings.cursorColor.value_or(m_settings.foreground);
    cursor.setAlphaF(float(std::clamp(m_settings.cursorOpacity, 0.0, 1.0)));
    const int stroke = std::max(1, int(std::lround(m_scale)));
    switch (shape) {
    case CursorShape::block: {
        painter.fillRect(rect, cursor);
        // Taken as unselected and with blinking text visible, so the character under the block
        // does not vanish in the off phase.
        Style style = styleOf(cell, false, true);
        // This overwrites the transparency styleOf gives to concealed cells, so they need the
        // separate test below.
        style.foreground = m_settings.cursorText.value_or(m_settings.background);
        // A transparent background lets the cursor block painted above show through behind the
        // character.
        style.background = Qt::transparent;
        // The cursor shows what is under it, but not what the program concealed.
        const QString text = (cell.attributes & TerminalCell::concealed) ? QString() : textOf(line, column);
        if (!text.isEmpty()) {
            if (cell.ch != 0 && isAsciiText(cell.ch) && cell.extra == 0) {
                drawRun(painter, rect.topLeft(), text, style, cells);
            } else {
                drawCharacter(painter, rect.topLeft(), text, style, cells);
            }
        }
        return;
    }
    case CursorShape::bar:
        // At scale 1 the bar is 2 pixels wide (1.5 rounded), at scale 2 it is 3.
        painter.fillRect(QRect(rect.left(), rect.top(), std::max(1, int(std::lround(1.5 * m_scale))), rect.height()), cursor);
        return;
    case CursorShape::underline: {
        const int height = std::max(1, int(std::lround(2 * m_scale)));
        // QRect's bottom() is the last row inside the rectangle, hence the + 1 before the height
        // is taken off.
        painter.fillRect(QRect(rect.left(), rect.bottom() + 1 - height, rect.width(), height), cursor);
        return;
    }
    case CursorShape::hollow:
        painter.save();
        painter.setPen(QPen(cursor, stroke));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the rectangle shrinks by half the stroke to keep the
        // outline within the cell.
        painter.drawRect(QRectF(rect).adjusted(stroke / 2.0, stroke / 2.0, -stroke / 2.0, -stroke / 2.0));
        painter.restore();
        return;
    }
}

void TerminalRenderer::drawPreedit(QPainter& painter, QPoint origin, const QString& text) const
{
    Style style;
    style.foreground = m_settings.foreground;
    style.background = m_settings.background;
    style.attributes = TerminalCell::underlineSingle;
    int column = 0;
    // Columns advance by each character's own width: widths 1, 2, 1 land on columns 0, 1 and 3.
    // Nothing here wraps or stops at the row's end.
    for (const char32_t ch : text.toUcs4()) {
        const int cells = characterWidth(ch);
        if (cells == 0) {
            continue;
        }
        drawCharacter(painter, QPointF(origin.x() + column * m_cell.width, origin.y()), QString::fromUcs4(&ch, 1), style, cells);
        column += cells;
    }
}

} // namespace kelvra
