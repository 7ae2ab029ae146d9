/*
 * Paints a button by hand: the text, shortened if need be, and a tinted chevron, with both
 * rectangles computed from the layout direction. The size hints use the same inset, chevron size
 * and gap of 8 as the painting, so a change to one must be made in the other.
 */
#include "ApplicationLibrary/dashboard/SelectorField.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QPainter>

namespace kelvra {

namespace {
constexpr int kChevronSize = 10;
} // namespace

SelectorField::SelectorField(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(textFont(font()));
}

// Keeps the family and style of the base font but fixes its size in pixels, whatever size the base
// had.
QFont SelectorField::textFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

QSize SelectorField::sizeHint() const
{
    // A text 50 wide asks for 50 + 28 + 10 + 8 = 96.
    return { fontMetrics().horizontalAdvance(text()) + 2 * fieldInset + kChevronSize + 8, fieldHeight };
}

// Leaves out the text, which is elided when space is short.
QSize SelectorField::minimumSizeHint() const { return { 2 * fieldInset + kChevronSize, fieldHeight }; }

void SelectorField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect inner = rect().adjusted(fieldInset, 0, -fieldInset, 0);
    // QRect::right() is the last pixel inside, hence the + 1. In a field 200 wide, inner runs from
    // 14 to 185 and the chevron from 176 to 185, which leaves 14 pixels free.
    const QRect chevron(rtl ? inner.left() : inner.right() - kChevronSize + 1, (height() - kChevronSize) / 2, kChevronSize, kChevronSize);
    const QRect textArea = rtl ? inner.adjusted(kChevronSize + 8, 0, 0, 0) : inner.adjusted(0, 0, -(kChevronSize + 8), 0);
    QColor textColour = palette().color(QPalette::Text);
    if (isDown()) {
        textColour.setAlphaF(0.6);
    }
    painter.setPen(textColour);
    // The painter mirrors a leading alignment in a right-to-left window.
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
        fontMetrics().elidedText(text(), Qt::ElideRight, textArea.width()));
    painter.drawPixmap(chevron,
        KelvraIcons::tintedPixmap(QStringLiteral("chevron.up.chevron.down"), FormTextStyle::secondary(palette()),
            QSize(kChevronSize, kChevronSize), devicePixelRatioF()));
}

} // namespace kelvra
