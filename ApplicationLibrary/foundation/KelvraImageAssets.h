#pragma once
// The product's own image assets: the monochrome tray icon ("KelvraMenuIcon") and the four
// server-load lights ("KelvraLedGreen", "KelvraLedYellow", "KelvraLedOrange",
// "KelvraLedRed"), our own drawings in the resources.

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

namespace kelvra {

class KelvraImageAssets {
public:
    KelvraImageAssets() = delete;

    // Black on transparent, for the desktop to tint like any other tray icon.
    static QIcon menuIcon();
    // A drawing of the resources by its asset name, scaled to fit `bounds`; a null image
    // for an unknown name.
    static QImage image(const QString& name, const QSize& bounds, qreal devicePixelRatio = 1.0);
};

} // namespace kelvra
