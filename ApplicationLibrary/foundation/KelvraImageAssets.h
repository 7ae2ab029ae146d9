#pragma once
// The product's own image assets: the graphite texture behind product screens
// ("KelvraGraphiteBackground", generated in code), the monochrome tray icon
// ("KelvraMenuIcon") and the four server-load lights ("KelvraLedGreen", "KelvraLedYellow",
// "KelvraLedOrange", "KelvraLedRed"), our own drawings in the resources.

#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

namespace kelvra {

class KelvraImageAssets {
public:
    KelvraImageAssets() = delete;

    // A dark graphite texture, the same on every run; built once.
    static constexpr QSize graphiteSize { 1280, 800 };
    static const QImage& graphiteBackground();
    // The part `source` of that texture (in its pixels) made at `pixels`, as if cut out and
    // scaled, without making the whole texture; a null image for an empty size or part.
    static QImage graphiteCover(const QSize& pixels, const QRectF& source);
    // Black on transparent, for the desktop to tint like any other tray icon.
    static QIcon menuIcon();
    // A drawing of the resources by its asset name, scaled to fit `bounds`; a null image
    // for an unknown name.
    static QImage image(const QString& name, const QSize& bounds, qreal devicePixelRatio = 1.0);
};

} // namespace kelvra
