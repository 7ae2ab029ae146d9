// Icon table: every symbol resolves to an icon with the fallback theme alone, and tinting
// paints the icon's own shape in the asked colour.

#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QImage>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

TEST(KelvraIconsTest, EverySymbolResolvesWithTheFallbackThemeAlone)
{
    // hicolor is the theme other icon themes fall back to, so setting it keeps the result from
    // depending on what the desktop has installed.
    QIcon::setThemeName(QStringLiteral("hicolor"));
    const QStringList symbols = KelvraIcons::symbols();
    QStringList sorted = symbols;
    // Names are ordered by their UTF-8 bytes, not by locale, so a dot (0x2E) comes before every
    // letter and "a.b" before "ab".
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    EXPECT_EQ(symbols, sorted) << "the table is searched by halving: keep it sorted";
    for (const QString& symbol : symbols) {
        SCOPED_TRACE(symbol.toStdString());
        const QPixmap pixmap = KelvraIcons::icon(symbol).pixmap(QSize(24, 24));
        EXPECT_FALSE(pixmap.isNull());
    }
    // An unknown name gives a null icon, not a placeholder.
    EXPECT_TRUE(KelvraIcons::icon(QStringLiteral("no.such.symbol")).isNull());
}

TEST(KelvraIconsTest, TintingKeepsTheShapeAndTakesTheColour)
{
    const QImage image = KelvraIcons::tintedPixmap(QStringLiteral("chevron.left"), QColor(255, 0, 0), QSize(24, 24)).toImage();
    ASSERT_FALSE(image.isNull());
    int opaque = 0;
    int transparent = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Alpha 1 to 127 counts as neither: on such blended edges a colour stored multiplied
            // by its alpha has few steps left to compare.
            if (pixel.alpha() == 0) {
                ++transparent;
            } else if (pixel.alpha() >= 128) {
                ++opaque;
                EXPECT_GE(pixel.red(), 250);
                EXPECT_LE(pixel.green() + pixel.blue(), 10);
            }
        }
    }
    // With no opaque pixel the colour checks above would never have run; with no transparent one,
    // a plain filled square would pass.
    EXPECT_GT(opaque, 0);
    EXPECT_GT(transparent, 0);
}

} // namespace
} // namespace kelvra
