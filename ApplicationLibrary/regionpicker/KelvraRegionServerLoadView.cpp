/*
 * Shows a server's load as a light image, or as a plain dot when there is no image to draw.
 * setLoad() turns the load and the level word into one level, keeps the image for it and asks for
 * a repaint; paintEvent() works from that stored image alone.
 */
#include "ApplicationLibrary/regionpicker/KelvraRegionServerLoadView.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraImageAssets.h"
#include "ApplicationLibrary/regions/KelvraRegionChoice.h"

#include <QPainter>

namespace kelvra {

KelvraRegionServerLoadView::KelvraRegionServerLoadView(std::optional<double> loadMbps, std::optional<QString> level, QWidget* parent,
    int lightSide, QSize frame)
    : QWidget(parent)
    , m_lightSide(lightSide)
{
    setFixedSize(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setLoad(loadMbps, std::move(level));
}

QString KelvraRegionServerLoadView::assetName(int level)
{
    switch (level) {
    case 1:
        return QStringLiteral("KelvraLedGreen");
    case 2:
        return QStringLiteral("KelvraLedYellow");
    case 3:
        return QStringLiteral("KelvraLedOrange");
    case 4:
        return QStringLiteral("KelvraLedRed");
    default:
        return QString();
    }
}

void KelvraRegionServerLoadView::setLoad(std::optional<double> loadMbps, std::optional<QString> level)
{
    const int computed = KelvraRegionChoice::serverLoadLevel(loadMbps, level);
    // m_level starts at -1, outside the range 0 to 4, so the constructor's first call gets past
    // this test even for level 0.
    if (computed == m_level) {
        return;
    }
    m_level = computed;
    // Fetched here and not in paintEvent(), so a repaint needs no lookup. Level 0 leaves the image
    // null, which is what selects the dot.
    m_image = computed == 0 ? QImage() : KelvraImageAssets::image(assetName(computed), QSize(m_lightSide, m_lightSide), devicePixelRatioF());
    update();
}

void KelvraRegionServerLoadView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The default 20-point light in a 25 by 20 frame starts at (2.5, 0).
    const QRectF light(QPointF((width() - m_lightSide) / 2.0, (height() - m_lightSide) / 2.0), QSizeF(m_lightSide, m_lightSide));
    if (m_image.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(KelvraColors::signalInactive());
        painter.drawEllipse(light);
        return;
    }
    painter.drawImage(light, m_image);
}

} // namespace kelvra
