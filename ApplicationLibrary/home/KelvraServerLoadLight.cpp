/*
 * Shows server load as a coloured light in a fixed frame. setLoad has KelvraRegionManager turn the
 * load figure and the level text into a number, keeps the matching image, and schedules a repaint;
 * paintEvent then draws the image, or a plain disc when there is none.
 */
#include "ApplicationLibrary/home/KelvraServerLoadLight.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraImageAssets.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include <QPainter>

namespace kelvra {

KelvraServerLoadLight::KelvraServerLoadLight(std::optional<double> loadMbps, std::optional<QString> level, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(frameWidth, lightSide);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setLoad(loadMbps, std::move(level));
}

// Levels outside 1 to 4 give a null name.
QString KelvraServerLoadLight::assetName(int level)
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

void KelvraServerLoadLight::setLoad(std::optional<double> loadMbps, std::optional<QString> level)
{
    const int computed = KelvraRegionManager::serverLoadLevel(loadMbps, level);
    // An unchanged level is skipped only if its image is present or, at level 0, not needed. A
    // level whose image came back null is therefore requested again on the next call.
    if (computed == m_level && (computed == 0 || !m_image.isNull())) {
        return;
    }
    m_level = computed;
    m_image = computed == 0 ? QImage() : KelvraImageAssets::image(assetName(computed), QSize(lightSide, lightSide), devicePixelRatioF());
    update();
}

void KelvraServerLoadLight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF light(QPointF((width() - lightSide) / 2.0, (height() - lightSide) / 2.0), QSizeF(lightSide, lightSide));
    // Covers both level 0 and an image that could not be obtained, so the frame is not left empty.
    if (m_image.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(KelvraColors::signalInactive());
        painter.drawEllipse(light);
        return;
    }
    painter.drawImage(light, m_image);
}

} // namespace kelvra
