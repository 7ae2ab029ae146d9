#include "ApplicationLibrary/regionpicker/KelvraRegionFlagView.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraFont.h"

#include <QPainter>

namespace kelvra {

KelvraRegionFlagView::KelvraRegionFlagView(const KelvraRegionItem& region, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(frameWidth, frameHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setRegion(region);
}

void KelvraRegionFlagView::setRegion(const KelvraRegionItem& region)
{
    QString flag = region.flagEmoji.value_or(QString());
    QString code = flag.isEmpty() ? region.countryCode.toUpper().left(2) : QString();
    if (flag == m_flag && code == m_code) {
        return;
    }
    m_flag = std::move(flag);
    m_code = std::move(code);
    update();
}

void KelvraRegionFlagView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF frame(rect());
    if (!m_flag.isEmpty()) {
        painter.setFont(KelvraFont::emoji(26));
        painter.setPen(KelvraColors::textPrimary());
        painter.drawText(frame, Qt::AlignCenter, m_flag);
        return;
    }
    const QRectF circle(frame.center() - QPointF(circleSide / 2.0, circleSide / 2.0), QSizeF(circleSide, circleSide));
    painter.setPen(Qt::NoPen);
    painter.setBrush(KelvraColors::surfaceRaised());
    painter.drawEllipse(circle);
    painter.setFont(KelvraFont::font(KelvraFont::Design::Default, 10, KelvraFont::Weight::Medium));
    painter.setPen(KelvraColors::accent());
    painter.drawText(circle, Qt::AlignCenter, m_code);
}

} // namespace kelvra
