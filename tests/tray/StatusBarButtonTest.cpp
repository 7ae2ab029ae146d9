// The tray button on its own: when it switches between the icon and the speed, the width
// that stays while the text changes, when it redraws, what the highlight changes, and that
// what it draws reads on dark and light panels alike.

#include "ApplicationLibrary/foundation/ColorContrast.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraImageAssets.h"
#include "MacLibrary/StatusBarButton.h"
#include "tests/tray/TrayFixture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using Speed = MenuBarExtraSpeedMode;

// A filled square made in memory, so the size checks depend on no asset or icon theme.
QIcon squareIcon()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return QIcon(QPixmap::fromImage(image));
}

// The colours present in an image, ignoring fully transparent pixels.
QSet<QRgb> colours(const QImage& image)
{
    QSet<QRgb> found;
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            // Just fully opaque pixels count. The soft edges of text are partly transparent and
            // would add blended shades to the set.
            if (qAlpha(plain.pixel(x, y)) == 255) {
                found.insert(plain.pixel(x, y));
            }
        }
    }
    return found;
}

TEST(StatusBarButton, TheIconGivesWayToTheSpeedAndComesBackWithoutTraffic)
{
    StatusBarButton button;
    // The second argument is the tray's thickness. Without a speed the item is a square of that
    // side.
    button.start(squareIcon(), 22);
    EXPECT_TRUE(button.isIconOnly());
    EXPECT_EQ(button.itemSize(), QSize(22, 22));
    EXPECT_EQ(button.image().size(), QSize(22, 22));

    // redrawn is the expected answer of applyStatus(): whether the picture had to change, not
    // whether the call was accepted.
    struct Step {
        const char* name;
        Speed mode;
        std::optional<ZovavuStatusMessage> message;
        bool redrawn;
        bool iconOnly;
        QSize size;
    };
    ZovavuStatusMessage idle;
    // The order matters, because all steps run on one button and each redraw is judged against the
    // step before. The icon after a speed is a change; the icon after the icon is not, whether the
    // message is idle, absent or ignored by the mode. The width of 80 is the 58 that the text
    // takes without an icon, as the next test shows, plus 22 for the icon.
    const Step steps[] = {
        { "traffic in two lines", Speed::twoLines, traffic(2048, 10'240), true, false, QSize(80, 22) },
        { "the same traffic again draws nothing", Speed::twoLines, traffic(2048, 10'240), false, false, QSize(80, 22) },
        { "other figures keep the width", Speed::twoLines, traffic(9'000'000, 1), true, false, QSize(80, 22) },
        { "one line, same width", Speed::oneLine, traffic(1, 1), true, false, QSize(80, 22) },
        { "no traffic: the icon", Speed::oneLine, idle, true, true, QSize(22, 22) },
        { "no stream: still the icon, nothing drawn", Speed::oneLine, std::nullopt, false, true, QSize(22, 22) },
        { "icon only ignores traffic", Speed::iconOnly, traffic(5, 5), false, true, QSize(22, 22) },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(button.applyStatus(step.mode, step.message, 22), step.redrawn);
        EXPECT_EQ(button.isIconOnly(), step.iconOnly);
        EXPECT_EQ(button.itemSize(), step.size);
        EXPECT_EQ(button.image().size(), step.size);
        // The button has no title while it shows the icon. That is compared as an empty string, so
        // speedText() has to be empty for the same mode and message.
        EXPECT_EQ(button.title().value_or(QString()), StatusBarButton::speedText(step.mode, step.message));
    }
}

TEST(StatusBarButton, WithoutAnIconTheTextStandsAtTheMarginAndTheIconModeDrawsNothing)
{
    StatusBarButton button;
    button.start(std::nullopt, 22);
    EXPECT_TRUE(button.image().isNull());
    // Nothing is drawn, yet the item keeps its square place in the tray.
    EXPECT_EQ(button.itemSize(), QSize(22, 22));
    EXPECT_TRUE(button.applyStatus(Speed::twoLines, traffic(1, 2), 22));
    EXPECT_EQ(button.itemSize(), QSize(58, 22));
    // A thicker tray keeps the item at least as wide as it is high.
    StatusBarButton thick;
    thick.start(std::nullopt, 90);
    EXPECT_TRUE(thick.applyStatus(Speed::oneLine, traffic(1, 2), 90));
    // A speed took 58 at a thickness of 22. At 90 the thickness is the larger figure and sets the
    // width.
    EXPECT_EQ(thick.itemSize().width(), 90);
}

// The best contrast any drawn pixel of `image` reaches against a panel of `panel`.
double bestContrastOn(const QImage& image, const QColor& panel)
{
    QImage composed(image.size(), QImage::Format_ARGB32);
    // Filling with the panel colour first blends half-transparent pixels as the tray would, so the
    // contrast is measured on what a person sees.
    composed.fill(panel);
    QPainter painter(&composed);
    painter.drawImage(0, 0, image);
    painter.end();
    // A ratio of 1 means equal colours, the lowest there is, so an image that draws nothing scores
    // 1 and fails the test.
    double best = 1;
    for (int y = 0; y < composed.height(); ++y) {
        for (int x = 0; x < composed.width(); ++x) {
            best = std::max(best, ColorContrast::ratio(composed.pixelColor(x, y), panel));
        }
    }
    return best;
}

TEST(StatusBarButton, IconAndSpeedReadOnDarkAndLightPanelsWhateverThePalette)
{
    // The item cannot see its panel, and the program's palette says nothing about it.
    const QColor panels[] = { QColor(0x2b, 0x2b, 0x2b), QColor(0x3c, 0x3c, 0x3c), QColor(0xf6, 0xf5, 0xf4), Qt::white, Qt::black };
    for (const QColor text : { QColor(Qt::black), QColor(Qt::white) }) {
        QPalette palette = QGuiApplication::palette();
        // Set before the button is made, so a colour taken from the palette at any point would
        // show up as poor contrast on some panel.
        palette.setColor(QPalette::WindowText, text);
        QGuiApplication::setPalette(palette);
        StatusBarButton button;
        button.start(KelvraImageAssets::menuIcon(), 22);
        // Kept now, because the speed replaces the button's picture in the next step.
        const QImage icon = button.image();
        ASSERT_TRUE(button.applyStatus(Speed::oneLine, traffic(1000, 3000), 22));
        const QImage speed = button.image();
        for (const QColor& panel : panels) {
            SCOPED_TRACE(QStringLiteral("palette text %1, panel %2").arg(text.name(), panel.name()).toStdString());
            // 4.5 is the WCAG minimum for normal text. By its formula a colour needs a luminance
            // of about 0.38 or more on #3c3c3c but at most about 0.18 on white, so no single
            // colour passes both. The same picture has to hold light and dark pixels.
            EXPECT_GE(bestContrastOn(icon, panel), 4.5);
            EXPECT_GE(bestContrastOn(speed, panel), 4.5);
        }
    }
    // The palette belongs to the whole application and would otherwise carry over into later
    // tests.
    QGuiApplication::setPalette(QPalette());
}

TEST(StatusBarButton, TheHighlightRedrawsInTheAccentAndHidingForgetsIt)
{
    StatusBarButton button;
    button.start(squareIcon(), 22);
    ASSERT_TRUE(button.applyStatus(Speed::oneLine, traffic(1000, 3000), 22));
    // The starting point for the swap below: the two colours must differ and just the normal one
    // be in use, or the checks after the highlight would prove nothing.
    EXPECT_TRUE(colours(button.image()).contains(KelvraColors::textPrimary().rgb()));
    EXPECT_FALSE(colours(button.image()).contains(KelvraColors::accent().rgb()));

    // The answer tells the caller whether a redraw is due. The test then asks for it with
    // redraw(), since applyStatus() with the same figures would draw nothing.
    EXPECT_TRUE(button.setHighlighted(true));
    EXPECT_FALSE(button.setHighlighted(true)) << "no change, no redraw";
    button.redraw(Speed::oneLine, 22);
    EXPECT_TRUE(colours(button.image()).contains(KelvraColors::accent().rgb()));
    EXPECT_FALSE(colours(button.image()).contains(KelvraColors::textPrimary().rgb()));
    EXPECT_EQ(button.itemSize(), QSize(80, 22)) << "a redraw keeps the size";

    // Clearing drops the highlight together with the title, so a button started again does not
    // come up highlighted.
    button.clear();
    EXPECT_FALSE(button.isHighlighted());
    EXPECT_FALSE(button.title());
}

TEST(StatusBarButton, TrayImagesOfTheUsualSizesInIconModeOnly)
{
    StatusBarButton button;
    button.start(squareIcon(), 22);
    QList<QSize> sizes;
    // The sizes are compared as an ordered list, so the place of each image counts and not just
    // its presence.
    for (const QImage& image : button.trayImages()) {
        sizes.append(image.size());
    }
    // The item's own first, then the icon drawn afresh for trays that show it at their size.
    EXPECT_EQ(sizes, (QList<QSize> { QSize(22, 22), QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48) }));
    ASSERT_TRUE(button.applyStatus(Speed::oneLine, traffic(1000, 3000), 22));
    // A speed is laid out for the tray's thickness, so square versions in other sizes are not
    // offered and the one image is the button's own.
    ASSERT_EQ(button.trayImages().size(), 1) << "the speed has one size";
    EXPECT_EQ(button.trayImages().first(), button.image());
}

} // namespace
} // namespace kelvra::test
