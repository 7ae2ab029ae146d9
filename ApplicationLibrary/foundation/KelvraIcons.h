#pragma once
// The one table from the design's symbol names ("chevron.left", "ladybug", ...) to freedesktop
// icon names, looked up in the desktop's icon theme with breeze as the fallback theme, and
// tinted in a given colour for the dark product screens.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kelvra {

class KelvraIcons {
public:
    KelvraIcons() = delete;

    // The freedesktop name of `symbol`, or an empty text when the table has no such symbol.
    static QString themeName(const QString& symbol);
    // The icon of `symbol` from the current theme, else the fallback theme; a null icon for
    // a symbol the table lacks (logged once).
    static QIcon icon(const QString& symbol);
    // `symbol`'s icon with every opaque pixel painted in `color`, at every common size.
    static QIcon tinted(const QString& symbol, const QColor& color);
    // One tinted image of `symbol` at `size` logical pixels and the given pixel ratio.
    static QPixmap tintedPixmap(const QString& symbol, const QColor& color, QSize size, qreal devicePixelRatio = 1.0);
    // Reads the desktop's icon theme and loads its picture plugin by drawing one icon, so the
    // first screen that shows an icon later does not wait for them (about 10 ms of files and
    // a plugin, on the main thread). Once per process; later calls do nothing.
    static void prepare();
    // Every symbol of the table, for the check that each one resolves.
    static QStringList symbols();
};

} // namespace kelvra
