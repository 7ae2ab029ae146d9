/*
 * Draws a region's flag emoji, or a short country code on a filled circle when there is no emoji.
 * setRegion() reduces the region to these two strings, of which at most one is filled, and
 * paintEvent() picks its branch by whether the emoji is empty. Emoji pictures live in the
 * application-wide QPixmapCache, so all flag views share them.
 */
#include "ApplicationLibrary/regionpicker/KelvraRegionFlagView.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraFont.h"

#include <QPainter>
#include <QPixmapCache>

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
    // An emoji that is present but empty counts as missing. The country code "de" then gives "DE",
    // and a code shorter than two letters is kept as it is.
    QString code = flag.isEmpty() ? region.countryCode.toUpper().left(2) : QString();
    if (flag == m_flag && code == m_code) {
        return;
    }
    m_flag = std::move(flag);
    m_code = std::move(code);
    update();
}

// A colour emoji's glyph is a compressed bitmap the font engine decodes and scales at each
// load, and every picker opened loaded each flag again: the flags drawn once are kept.
QPixmap KelvraRegionFlagView::emojiPicture(const QString& flag, qreal devicePixelRatio)
{
    // The ratio belongs in the key because the picture is made in device pixels: 30 by 32 at a
    // ratio of 1, 60 by 64 at 2.
    const QString key = QStringLiteral("kelvra.flag:%1:%2").arg(flag).arg(devicePixelRatio);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture)) {
        return picture;
    }
    picture = QPixmap(QSize(frameWidth, frameHeight) * devicePixelRatio);
    // Set before painting, so the painter works in logical units and the text rectangle stays 30
    // by 32 at any ratio.
    picture.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined until it is filled.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(KelvraFont::emoji(26));
    painter.setPen(KelvraColors::textPrimary());
    painter.drawText(QRectF(0, 0, frameWidth, frameHeight), Qt::AlignCenter, flag);
    painter.end();
    // The cache may drop the picture at any time, so the local copy is returned and a later call
    // may draw it again.
    QPixmapCache::insert(key, picture);
    return picture;
}

void KelvraRegionFlagView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_flag.isEmpty()) {
        painter.drawPixmap(0, 0, emojiPicture(m_flag, devicePixelRatioF()));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF frame(rect());
    const QRectF circle(frame.center() - QPointF(circleSide / 2.0, circleSide / 2.0), QSizeF(circleSide, circleSide));
    painter.setPen(Qt::NoPen);
    painter.setBrush(KelvraColors::surfaceRaised());
    painter.drawEllipse(circle);
    painter.setFont(KelvraFont::font(KelvraFont::Design::Default, 10, KelvraFont::Weight::Medium));
    painter.setPen(KelvraColors::accent());
    painter.drawText(circle, Qt::AlignCenter, m_code);
}

} // namespace kelvra
