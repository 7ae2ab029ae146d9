/*
 * Draws a tinted symbol into the label's pixmap, and draws it again when the symbol or the layout
 * direction changes. Colour, side and mirroring are fixed at construction, and every redraw goes
 * through refresh, which works from the fields alone.
 */
#include "ApplicationLibrary/screens/KelvraSymbolLabel.h"

#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QEvent>

namespace kelvra {

KelvraSymbolLabel::KelvraSymbolLabel(const QString& symbol, const QColor& color, int side, bool mirrorsInRightToLeft,
                                     QWidget* parent)
    : QLabel(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_side(side)
    , m_mirrors(mirrorsInRightToLeft)
{
    setAlignment(Qt::AlignCenter);
    // Only a lower bound: an owner may set a wider frame, in which the symbol stays centred.
    setMinimumWidth(side);
    refresh();
}

void KelvraSymbolLabel::setSymbol(const QString& symbol)
{
    if (m_symbol != symbol) {
        m_symbol = symbol;
        refresh();
    }
}

void KelvraSymbolLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        refresh();
    }
}

void KelvraSymbolLabel::refresh()
{
    QPixmap image = KelvraIcons::tintedPixmap(m_symbol, m_color, QSize(m_side, m_side), devicePixelRatioF());
    // A null picture skips the mirroring and leaves the label blank.
    if (m_mirrors && layoutDirection() == Qt::RightToLeft && !image.isNull()) {
        const qreal ratio = image.devicePixelRatio();
        image = QPixmap::fromImage(image.toImage().mirrored(true, false));
        image.setDevicePixelRatio(ratio);
    }
    setPixmap(image);
}

} // namespace kelvra
