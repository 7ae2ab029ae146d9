/*
 * Draws one group member as a clickable card without child widgets. display stores the member and
 * its selected state and asks for a repaint only when either changed; paintEvent then works out
 * the layout from the current size. sizeHint and paintEvent share captionFont and the padding
 * constants, so the reserved height matches the two lines drawn.
 */
#include "ApplicationLibrary/engine/GroupItemView.h"

#include "ApplicationLibrary/engine/GroupDelay.h"
#include "ApplicationLibrary/foundation/CardStyleModifier.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace kelvra {

GroupItemView::GroupItemView(QString itemTag, QWidget* parent)
    : QAbstractButton(parent)
    , m_itemTag(std::move(itemTag))
{
    setObjectName(QStringLiteral("kelvra.groups.item.") + m_itemTag);
    setAccessibleName(m_itemTag);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QFont GroupItemView::captionFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(FormTextStyle::captionSize + 2);
    return font;
}

void GroupItemView::display(const std::optional<OutboundGroupItem>& item, bool selected)
{
    // Reports that change nothing for this card cost no repaint. The accessible description
    // follows the type here, while the accessible name stays the tag from the constructor.
    if (m_item != item || m_selected != selected) {
        m_item = item;
        m_selected = selected;
        setAccessibleDescription(item ? item->displayType() : QString());
        update();
    }
}

QSize GroupItemView::sizeHint() const
{
    const int line = QFontMetrics(captionFont()).height();
    // The height holds two text lines: with a line of 15 it is 32 + 30 + 8 = 70. The width is only
    // a small minimum, because the card expands and elides its text.
    return { 10 + 2 * padding, 2 * padding + 2 * line + lineGap };
}

QSize GroupItemView::minimumSizeHint() const { return sizeHint(); }

void GroupItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card surface is painted here rather than by a card widget around each of the many
    // cards: a page of groups is built anew every time it is selected.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()), CardStyleModifier::cornerRadius, CardStyleModifier::cornerRadius);
    // The surface is already painted, so a missing member leaves a blank card and not a hole in
    // the grid.
    if (!m_item) {
        return;
    }
    painter.setFont(captionFont());
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect content = rect().adjusted(padding, padding, -padding, -padding);
    // Rectangles below are computed for left-to-right and mirrored inside the padded content for
    // right-to-left layouts.
    const auto visual = [&](const QRect& logical) { return QStyle::visualRect(layoutDirection(), content, logical); };
    const int line = metrics.height();
    // Tags, types and delays are engine values: their own left-to-right order, placed by the row.
    const auto flags = [this](Qt::Alignment alignment) {
        return int(QStyle::visualAlignment(layoutDirection(), alignment) | Qt::AlignVCenter) | Qt::TextSingleLine
            | Qt::TextForceLeftToRight;
    };

    // Trailing column: the check mark above, the delay below.
    const QString delay = m_item->urlTestDelay != 0 ? m_item->delayString() : QString();
    const int trailingWidth = std::max(m_selected ? line : 0, metrics.horizontalAdvance(delay));
    // The texts get what the trailing column leaves. With a content width of 200, a line of 16 and
    // a delay 45 wide, a selected card reserves 45, so the texts get 200 - 45 - 8 = 147. With
    // neither mark nor delay they get the full width.
    const int leadingWidth = std::max(0, content.width() - trailingWidth - (trailingWidth > 0 ? lineGap : 0));
    const QRect tagRect(content.left(), content.top(), leadingWidth, line);
    // QRect::bottom is the last row inside the rectangle, so one is added before stepping up a
    // line. The right edge is handled alike below.
    const QRect typeRect(content.left(), content.bottom() + 1 - line, leadingWidth, line);

    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(visual(tagRect), flags(Qt::AlignLeading),
        metrics.elidedText(m_item->tag, Qt::ElideRight, tagRect.width()));
    painter.setPen(FormTextStyle::secondary(palette()));
    painter.drawText(visual(typeRect), flags(Qt::AlignLeading),
        metrics.elidedText(m_item->displayType(), Qt::ElideRight, typeRect.width()));

    if (m_selected) {
        const QRect mark(content.right() + 1 - line, content.top(), line, line);
        // The device pixel ratio is passed along so that the icon can be rendered for the screen's
        // real resolution.
        const QPixmap check = KelvraIcons::tintedPixmap(QStringLiteral("checkmark.circle.fill"), KelvraColors::accent(),
            mark.size(), devicePixelRatioF());
        painter.drawPixmap(visual(mark), check);
    }
    if (!delay.isEmpty()) {
        const QRect delayRect(content.right() + 1 - trailingWidth, content.bottom() + 1 - line, trailingWidth, line);
        painter.setPen(GroupDelay::color(m_item->urlTestDelay));
        painter.drawText(visual(delayRect), flags(Qt::AlignTrailing), delay);
    }
}

} // namespace kelvra
