#pragma once
// The product's own image assets: the graphite texture behind product screens
// ("KelvraGraphiteBackground", generated in code) and the monochrome tray icon
// ("KelvraMenuIcon", our own drawing in the resources).

#include <QIcon>
#include <QImage>

namespace kelvra {

class KelvraImageAssets {
public:
    KelvraImageAssets() = delete;

    // A dark graphite texture, the same on every run; built once.
    static const QImage& graphiteBackground();
    // Black on transparent, for the desktop to tint like any other tray icon.
    static QIcon menuIcon();
};

} // namespace kelvra
