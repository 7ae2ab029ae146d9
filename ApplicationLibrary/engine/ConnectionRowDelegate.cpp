/*
 * Paints a connection as a rounded card and tells the view how tall that card is. For each paint,
 * the connection is read from the model, turned into texts by ConnectionRowTexts, and laid out in
 * left-to-right coordinates that are mirrored only when drawn. The size hint and the painting each
 * add up the same fonts and gaps, so a change to one must be made in the other.
 */
#include "ApplicationLibrary/engine/ConnectionRowDelegate.h"

#include "ApplicationLibrary/engine/ConnectionListModel.h"
#include "ApplicationLibrary/engine/ConnectionRowTexts.h"
#include "ApplicationLibrary/foundation/CardStyleModifier.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>

namespace kelvra {

namespace {

// A text in `rect`, cut when too long. Engine values (addresses, sizes, tags) keep their own
// left-to-right order in a right-to-left row; only their place follows the row.
void drawLine(QPainter* painter, const QRect& rect, const QString& text, Qt::Alignment alignment, Qt::TextElideMode elide,
    bool engineValue = true)
{
    // Measures with the painter's current font, so callers set the font before each call.
    const QString shown = painter->fontMetrics().elidedText(text, elide, rect.width());
    // Resolved against the row's direction here, because text forced left-to-right below would
    // otherwise take a leading alignment as the left edge even in a right-to-left row.
    const Qt::Alignment placed = QStyle::visualAlignment(painter->layoutDirection(), alignment);
    const int direction = engineValue ? Qt::TextForceLeftToRight : 0;
    painter->drawText(rect, int(placed | Qt::AlignVCenter) | Qt::TextSingleLine | direction, shown);
}

// Both lines of a column share this width, so what follows starts at the same x on each. It is
// measured per row, so columns need not line up between rows.
int widest(const QFont& font, const QString& first, const QString& second)
{
    const QFontMetrics metrics(font);
    return std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
}

} // namespace

ConnectionRowDelegate::ConnectionRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QFont ConnectionRowDelegate::monospacedFont() { return FormTextStyle::monospacedCaption(); }

QFont ConnectionRowDelegate::headlineFont()
{
    QFont font = monospacedFont();
    font.setBold(true);
    return font;
}

QFont ConnectionRowDelegate::columnAFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(FormTextStyle::captionSize);
    return font;
}

QSize ConnectionRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int line = std::max(QFontMetrics(monospacedFont()).height(), QFontMetrics(columnAFont()).height());
    // With a headline 15 high and lines of 14, this is 16 + 15 + 4 + 28 + 16 + 8 = 87. Painting
    // takes off the spacing of 8 and the two paddings of 16, which leaves 47, exactly 15 + 4 + 28.
    const int height = padding + QFontMetrics(headlineFont()).height() + lineGap + 2 * line + padding + cardSpacing;
    return { option.rect.width(), height };
}

void ConnectionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Connection connection = index.data(ConnectionListModel::ConnectionRole).value<Connection>();
    const ConnectionRowTexts texts = ConnectionRowTexts::of(connection);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The spacing counted in the size hint stays unpainted at the bottom and forms the gap to the
    // next card.
    const QRect card = option.rect.adjusted(0, 0, 0, -cardSpacing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), CardStyleModifier::cornerRadius, CardStyleModifier::cornerRadius);
    painter->fillPath(shape, option.palette.color(QPalette::Base));
    // The tint is translucent and goes over the base fill but under the texts. A row both selected
    // and hovered gets the stronger selected tint.
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        QColor tint = option.palette.color(QPalette::Highlight);
        tint.setAlpha(option.state & QStyle::State_Selected ? 60 : 25);
        painter->fillPath(shape, tint);
    }
    // Must precede paintTexts, since drawLine takes the direction from the painter.
    painter->setLayoutDirection(option.direction);
    paintTexts(painter, card.adjusted(padding, padding, -padding, -padding), texts, option);
    painter->restore();
}

void ConnectionRowDelegate::paintTexts(QPainter* painter, const QRect& content, const ConnectionRowTexts& texts,
    const QStyleOptionViewItem& option) const
{
    // Rectangles below are computed as if left-to-right; this mirrors them inside the content for
    // a right-to-left row.
    const auto visual = [&](const QRect& logical) { return QStyle::visualRect(option.direction, content, logical); };
    const QColor text = option.palette.color(QPalette::Text);

    // Line 1: headline, state word at the trailing edge.
    painter->setFont(headlineFont());
    const int headlineHeight = painter->fontMetrics().height();
    const int stateWidth = painter->fontMetrics().horizontalAdvance(texts.state);
    // QRect::right() is left + width - 1, hence the + 1. With content from x 16, 300 wide, right()
    // is 315, and a state 40 wide covers 276 to 315. The headline then gets 300 - 40 - 8 = 252,
    // ending at 267, 8 pixels before it.
    const QRect stateRect(content.right() - stateWidth + 1, content.top(), stateWidth, headlineHeight);
    painter->setPen(texts.active ? KelvraColors::success() : KelvraColors::danger());
    drawLine(painter, visual(stateRect), texts.state, Qt::AlignLeading, Qt::ElideNone, false);
    painter->setPen(text);
    const QRect headlineRect(content.left(), content.top(), content.width() - stateWidth - columnSpacing, headlineHeight);
    drawLine(painter, visual(headlineRect), texts.headline, Qt::AlignLeading, Qt::ElideRight);

    // Line 2: columns A and B at the leading edge, C at the trailing edge.
    const int top = content.top() + headlineHeight + lineGap;
    // The same larger-of-two height as in sizeHint, so both lines fit whichever font is taller.
    const int line = std::max(QFontMetrics(monospacedFont()).height(), QFontMetrics(columnAFont()).height());
    const int widthA = widest(columnAFont(), texts.columnA1, texts.columnA2);
    const int widthB = widest(monospacedFont(), texts.columnB1, texts.columnB2);
    const QRect a1(content.left(), top, widthA, line);
    const QRect b1(a1.right() + 1 + columnSpacing, top, widthB, line);
    // Columns A and B take their measured widths and are not elided; C gets the rest. With content
    // from 16 to 315, A 60 wide and B 50 wide, B starts at 84, C at 142, and C is 174 wide. When A
    // and B use up the row, the width stops at 0 instead of going negative.
    const int leftOfC = b1.right() + 1 + columnSpacing;
    const QRect c1(leftOfC, top, std::max(0, content.right() + 1 - leftOfC), line);

    painter->setFont(columnAFont());
    drawLine(painter, visual(a1), texts.columnA1, Qt::AlignLeading, Qt::ElideNone);
    drawLine(painter, visual(a1.translated(0, line)), texts.columnA2, Qt::AlignLeading, Qt::ElideNone);
    painter->setFont(monospacedFont());
    drawLine(painter, visual(b1), texts.columnB1, Qt::AlignLeading, Qt::ElideNone);
    drawLine(painter, visual(b1.translated(0, line)), texts.columnB2, Qt::AlignLeading, Qt::ElideNone);
    drawLine(painter, visual(c1), texts.columnC1, Qt::AlignTrailing, Qt::ElideMiddle);
    drawLine(painter, visual(c1.translated(0, line)), texts.columnC2, Qt::AlignTrailing, Qt::ElideMiddle);
}

} // namespace kelvra
