// The product components rendered offscreen in each of their states: sizes and colours
// are checked here, and every picture is kept in the test output folder to look at.

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/background/KelvraGraphiteTexture.h"
#include "ApplicationLibrary/foundation/KelvraBrandWordmark.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"
#include "ApplicationLibrary/foundation/KelvraImageAssets.h"
#include "ApplicationLibrary/foundation/KelvraInfoCard.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/foundation/KelvraMenuActionRow.h"
#include "ApplicationLibrary/foundation/KelvraProgressLine.h"
#include "ApplicationLibrary/foundation/KelvraSharedGlassSurface.h"
#include "ApplicationLibrary/foundation/KelvraSizedSheet.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QThreadPool>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace kelvra {
namespace {

using test::near;
using test::render;
using test::savePng;
using test::strongestColor;
using test::tap;

// Serves both as the backdrop for rendering and as the reference colour that strongestColor gets.
// The two have to agree, or a sample would pick up the backdrop instead of the ink.
const QColor& canvas()
{
    return KelvraColors::background();
}

// A column of widgets at a given width, as a screen would lay them out.
std::unique_ptr<QWidget> column(const QList<QWidget*>& widgets, int spacing = 16)
{
    auto host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    // Sixteen on each side of a host 320 wide leaves 288 for the widgets, the width the button
    // test expects.
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        // The layout hands the widget over to the host, so the raw pointers the tests keep are
        // valid as long as the returned host lives.
        layout->addWidget(widget);
    }
    // The stretch takes up spare height, so the widgets keep their own heights and can be checked
    // against exact numbers.
    layout->addStretch(1);
    return host;
}

TEST(KelvraBrandWordmarkTest, BothStylesDrawKelInItsColourAndVraInTheAccent)
{
    for (const auto style : {KelvraBrandWordmark::Style::Standard, KelvraBrandWordmark::Style::Home}) {
        KelvraBrandWordmark wordmark(40, KelvraColors::textPrimary(), 1.5, style);
        EXPECT_EQ(wordmark.wordmarkFont().pixelSize(), 40);
        EXPECT_EQ(wordmark.wordmarkFont().weight(), style == KelvraBrandWordmark::Style::Home ? QFont::Light : QFont::DemiBold);
        EXPECT_EQ(wordmark.wordmarkFont().letterSpacing(), 1.5);
        const QImage image = render(wordmark, {}, canvas());
        savePng(image, style == KelvraBrandWordmark::Style::Home ? QStringLiteral("wordmark-home") : QStringLiteral("wordmark-standard"));
        // A strip around the middle is left out, because the two halves of the word need not meet
        // exactly there. In an image 120 wide the samples cover columns 0 to 51 and 68 to 119.
        const int half = image.width() / 2;
        EXPECT_TRUE(near(strongestColor(image, canvas(), QRect(0, 0, half - 8, image.height())), KelvraColors::textPrimary()));
        EXPECT_TRUE(near(strongestColor(image, canvas(), QRect(half + 8, 0, half - 8, image.height())), KelvraColors::accent()));
    }
}

TEST(KelvraBrandWordmarkTest, HighlightedTextSplitsAtEveryProductName)
{
    const QColor white = KelvraColors::textPrimary();
    const QColor accent = KelvraColors::accent();
    using Runs = KelvraTextRuns;
    EXPECT_EQ(KelvraBrandWordmark::highlightedText(QStringLiteral("Secure access"), white),
              (Runs {{QStringLiteral("Secure access"), white}}));
    // The text before, between and after the names is kept as a run even when it is empty. One
    // name therefore gives four runs and two adjacent names give seven, in general three for each
    // name plus one.
    EXPECT_EQ(KelvraBrandWordmark::highlightedText(QStringLiteral("Kelvra"), white),
              (Runs {{QString(), white}, {QStringLiteral("Kel"), white}, {QStringLiteral("vra"), accent}, {QString(), white}}));
    EXPECT_EQ(KelvraBrandWordmark::highlightedText(QStringLiteral("KelvraKelvra"), white),
              (Runs {{QString(), white}, {QStringLiteral("Kel"), white}, {QStringLiteral("vra"), accent}, {QString(), white},
                     {QStringLiteral("Kel"), white}, {QStringLiteral("vra"), accent}, {QString(), white}}));
    // Case matters: only the exact product name is highlighted.
    EXPECT_EQ(KelvraBrandWordmark::highlightedText(QStringLiteral("kelvra"), white).size(), 1);
    EXPECT_EQ(KelvraBrandWordmark::highlightedText(QString(), white), (Runs {{QString(), white}}));

    KelvraTextLabel sentence(QString(), KelvraTypography::bodyLarge(), KelvraColors::textSecondary());
    sentence.setRuns(KelvraBrandWordmark::highlightedText(
        QStringLiteral("Kelvra is built with the following open source components:"), KelvraColors::textSecondary()));
    sentence.setWrapping(true);
    const QImage image = render(sentence, {220, sentence.heightForWidth(220)}, canvas());
    savePng(image, QStringLiteral("highlighted-text"));
    // The same text has to be taller at 220 than at 2000 pixels, which proves that a sentence made
    // of several runs still wraps.
    EXPECT_GT(sentence.heightForWidth(220), sentence.heightForWidth(2000));
    EXPECT_GT(test::countPixels(image, accent), 0);
}

// One kind of button and what it must look like. The row holds a factory, not a widget, because
// each case needs an enabled and a disabled button of the same kind.
struct TextButtonCase {
    const char* name;
    std::function<KelvraTextButton*(bool enabled, std::function<void()> action)> make;
    int height;
    QColor enabledColor;
    QFont font;
};

TEST(KelvraTextButtonTest, EachButtonHasItsHeightFontAndColoursAndDisabledOnesIgnoreTaps)
{
    const TextButtonCase cases[] = {
        {"primary", [](bool e, auto a) { return new KelvraPrimaryButton(QStringLiteral("Connect"), e, a); }, 52,
         KelvraColors::accent(), KelvraTypography::rowTitle()},
        {"secondary", [](bool e, auto a) { return new KelvraSecondaryButton(QStringLiteral("Cancel"), e, a); }, 52,
         KelvraColors::textSecondary(), KelvraTypography::button()},
        {"compact-secondary", [](bool e, auto a) { return new KelvraCompactSecondaryButton(QStringLiteral("Change region"), e, a); },
         44, KelvraColors::textPrimary(), KelvraTypography::bodyStrong()},
        {"destructive", [](bool e, auto a) { return new KelvraDestructiveButton(QStringLiteral("Delete account"), e, a); }, 52,
         KelvraColors::error(), KelvraTypography::button()},
    };
    for (const TextButtonCase& c : cases) {
        int taps = 0;
        KelvraTextButton* enabled = c.make(true, [&taps] { ++taps; });
        // Both buttons count into the same variable, so a tap that the disabled one wrongly
        // accepted would show as soon as it is tapped.
        KelvraTextButton* disabled = c.make(false, [&taps] { ++taps; });
        auto host = column({enabled, disabled});
        const QImage image = render(*host, {320, 200}, canvas());
        savePng(image, QStringLiteral("button-") + QString::fromLatin1(c.name));

        EXPECT_EQ(enabled->height(), c.height) << c.name;
        EXPECT_EQ(disabled->height(), c.height) << c.name;
        // The host is 320 wide and the column takes 16 on either side, so a button that fills its
        // row measures 288.
        EXPECT_EQ(enabled->width(), 288) << c.name;
        EXPECT_EQ(disabled->width(), enabled->width()) << c.name;
        EXPECT_EQ(enabled->font(), c.font) << c.name;
        // The button's place in the column is also its place in the image, since the host is what
        // gets rendered.
        EXPECT_TRUE(near(strongestColor(image, canvas(), enabled->geometry()), c.enabledColor)) << c.name;
        EXPECT_TRUE(near(strongestColor(image, canvas(), disabled->geometry()), KelvraColors::textTertiary())) << c.name;

        tap(disabled);
        EXPECT_EQ(taps, 0) << c.name;
        // Two taps four pixels in from opposite corners show that the whole rectangle answers, not
        // just the title in the middle.
        tap(enabled, {4, 4});
        tap(enabled, {enabled->width() - 4, enabled->height() - 4});
        EXPECT_EQ(taps, 2) << c.name;
    }
}

TEST(KelvraTextButtonTest, EvenAnEmptyTitleKeepsTheMinimumHitArea)
{
    int taps = 0;
    KelvraCompactSecondaryButton empty(QString(), true, [&taps] { ++taps; });
    // A fixed policy keeps the button at its hints, so the size measured below is the minimum it
    // asks for and not room it was given.
    empty.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    render(empty, empty.minimumSizeHint(), canvas());
    EXPECT_GE(empty.width(), 44);
    EXPECT_GE(empty.height(), 44);
    // With no title there is nothing drawn to aim at, so a tap in the very corner proves that the
    // empty area itself answers.
    tap(&empty, {1, 1});
    EXPECT_EQ(taps, 1);

    KelvraHitAreaButton bare;
    EXPECT_GE(bare.sizeHint().width(), 44);
    EXPECT_GE(bare.minimumSizeHint().height(), 44);
}

// Covers the idle, loading and disabled states side by side, then ends the loading on one button.
// A loading button must refuse taps even though it was built as enabled, and must become usable
// again by itself afterwards.
TEST(KelvraLoadingButtonTest, LoadingShowsItsTitleAndTheProgressLineTenPixelsBelow)
{
    int taps = 0;
    auto* primary = new KelvraLoadingPrimaryButton(QStringLiteral("Confirm"), QStringLiteral("Verifying code…"), false, true,
                                                   [&taps] { ++taps; });
    auto* loading = new KelvraLoadingPrimaryButton(QStringLiteral("Confirm"), QStringLiteral("Verifying code…"), true, true,
                                                   [&taps] { ++taps; });
    auto* destructive = new KelvraLoadingDestructiveButton(QStringLiteral("Delete account"), QStringLiteral("Deleting account…"),
                                                           true, true, [&taps] { ++taps; });
    auto* disabled = new KelvraLoadingDestructiveButton(QStringLiteral("Delete account"), QStringLiteral("Deleting account…"),
                                                        false, false, [&taps] { ++taps; });
    // A fixed phase puts the moving segment in a known place, so the colour check and the saved
    // picture do not depend on when the image is taken.
    loading->progressLine()->setPhase(0.5);
    destructive->progressLine()->setPhase(0.5);
    auto host = column({primary, loading, destructive, disabled});
    const QImage image = render(*host, {320, 330}, canvas());
    savePng(image, QStringLiteral("loading-buttons"));

    EXPECT_EQ(primary->height(), 52);
    EXPECT_FALSE(primary->progressLine()->isVisible());
    EXPECT_EQ(primary->button()->title(), QStringLiteral("Confirm"));
    EXPECT_TRUE(primary->button()->isEnabled());

    // The button's 52, a gap of 10 and the 3 pixel line make 65. An idle button has no such space
    // reserved and stays at 52.
    EXPECT_EQ(loading->height(), 52 + 10 + 3);
    EXPECT_TRUE(loading->progressLine()->isVisible());
    // Relative to the loading button, the line starts at 52 + 10 = 62 and spans the full width.
    EXPECT_EQ(loading->progressLine()->geometry(), QRect(0, 62, loading->width(), 3));
    EXPECT_EQ(loading->button()->title(), QStringLiteral("Verifying code…"));
    EXPECT_FALSE(loading->button()->isEnabled());
    // The line's geometry is relative to its parent, so the parent's position in the column is
    // added to reach image coordinates.
    const QRect line = loading->progressLine()->geometry().translated(loading->pos());
    EXPECT_TRUE(near(strongestColor(image, canvas(), line), KelvraColors::accent()));
    EXPECT_TRUE(near(strongestColor(image, canvas(), loading->button()->geometry().translated(loading->pos())),
                     KelvraColors::textTertiary()));
    EXPECT_TRUE(near(strongestColor(image, canvas(), disabled->geometry()), KelvraColors::textTertiary()));

    // All three refuse taps for different reasons: the first two are loading, the third was built
    // as disabled.
    tap(loading->button());
    tap(destructive->button());
    tap(disabled->button());
    EXPECT_EQ(taps, 0);
    tap(primary->button());
    EXPECT_EQ(taps, 1);

    // When loading ends, the line goes and the title comes back.
    loading->setLoading(false);
    // Lets pending layout and show or hide events run before the states are read.
    QApplication::processEvents();
    EXPECT_FALSE(loading->progressLine()->isVisible());
    EXPECT_EQ(loading->button()->title(), QStringLiteral("Confirm"));
    EXPECT_TRUE(loading->button()->isEnabled());
    // The enabled flag given at construction outlasts the loading state, so this tap counts and
    // brings the total to two.
    tap(loading->button());
    EXPECT_EQ(taps, 2);
}

TEST(KelvraProgressLineTest, ThreePixelsOfAccentAcrossTheWidth)
{
    KelvraProgressLine line;
    line.setPhase(0.5);
    const QImage image = render(line, {200, 3}, canvas());
    savePng(image, QStringLiteral("progress-line"));
    EXPECT_EQ(line.height(), 3);
    EXPECT_EQ(line.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // At phase 0.5 the segment covers the middle, so column 100 of 200 in the line's centre row
    // must be full accent.
    EXPECT_TRUE(near(QColor(image.pixel(100, 1)), KelvraColors::accent()));
    // The track outside the moving segment is a faint accent, not the plain background.
    EXPECT_FALSE(near(QColor(image.pixel(5, 1)), canvas()));
    EXPECT_FALSE(near(QColor(image.pixel(5, 1)), KelvraColors::accent()));
}

TEST(KelvraInfoCardTest, LabelAboveValueInTheirStylesAndPadding)
{
    auto* card = new KelvraInfoCard(QStringLiteral("Email"), QStringLiteral("someone@example.com"));
    auto* empty = new KelvraInfoCard(QStringLiteral("Email"), QString());
    auto host = column({card, empty}, 8);
    const QImage image = render(*host, {320, 200}, canvas());
    savePng(image, QStringLiteral("info-card"));

    // The content starts 4 pixels from the left and 12 from the top.
    EXPECT_EQ(card->labelText()->geometry().topLeft(), QPoint(4, 12));
    // QRect::bottom() is the last row inside the rectangle, so one is added to reach the first row
    // below it, then the gap of 4. A label 16 high starting at 12 has its bottom at 27, which puts
    // the value at 32.
    EXPECT_EQ(card->valueText()->geometry().top(), card->labelText()->geometry().bottom() + 1 + 4);
    // The padding of 12 under the value matches the one above the label.
    EXPECT_EQ(card->height(), card->valueText()->geometry().bottom() + 1 + 12);
    EXPECT_EQ(card->labelText()->textStyle(), KelvraTypography::caption());
    EXPECT_EQ(card->valueText()->textStyle(), KelvraTypography::rowTitle());
    const QRect label = card->labelText()->geometry().translated(card->pos());
    const QRect value = card->valueText()->geometry().translated(card->pos());
    EXPECT_TRUE(near(strongestColor(image, canvas(), label), KelvraColors::textTertiary()));
    EXPECT_TRUE(near(strongestColor(image, canvas(), value), KelvraColors::textPrimary()));
    // An empty value keeps its line.
    EXPECT_EQ(empty->height(), card->height());
}

TEST(KelvraMenuActionRowTest, IconColumnTitleAndPaddingAndTheWholeRowAnswers)
{
    int taps = 0;
    auto* icon = new KelvraTextLabel(QStringLiteral("?"), KelvraTypography::icon(), KelvraColors::accent());
    auto* row = new KelvraMenuActionRow(QStringLiteral("Support"), icon, [&taps] { ++taps; });
    auto host = column({row});
    const QImage image = render(*host, {320, 120}, canvas());
    savePng(image, QStringLiteral("menu-row"));

    const QPoint iconCentre = icon->mapTo(row, icon->rect().center());
    // The icon is centred in a column 26 wide that starts after a padding of 16, so its centre
    // lies near 29. One pixel of slack allows for rounding when the icon's width is odd or even.
    EXPECT_NEAR(iconCentre.x(), 16 + 13, 1);
    const KelvraTextLabel* title = nullptr;
    // The icon is a text label too, so the title is picked by its text and not by its type.
    for (const KelvraTextLabel* label : row->findChildren<KelvraTextLabel*>()) {
        title = label->text() == QStringLiteral("Support") ? label : title;
    }
    ASSERT_NE(title, nullptr);
    // Padding 16, icon column 26 and gap 16 put the title at 58, whatever the width of the icon
    // itself.
    EXPECT_EQ(title->mapTo(row, QPoint()).x(), 16 + 26 + 16);
    EXPECT_EQ(row->height(), 15 + title->height() + 15);
    // Subtracting the title's position in its parent and adding its position in the host moves the
    // rectangle into image coordinates, however deeply the title is nested.
    EXPECT_TRUE(near(strongestColor(image, canvas(), title->geometry().translated(title->mapTo(host.get(), QPoint()) - title->pos())),
                     KelvraColors::textPrimary()));
    tap(row, {2, 2});
    // A tap near the right edge, far beyond the short title, must count like one on the text.
    tap(row, {row->width() - 2, row->height() / 2});
    EXPECT_EQ(taps, 2);
}

TEST(KelvraAppBackgroundTest, CoversAnyShapeDarkensDownwardsAndTakesNoTaps)
{
    KelvraAppBackground background;
    EXPECT_TRUE(background.testAttribute(Qt::WA_TransparentForMouseEvents));
    for (const QSize size : {QSize(900, 560), QSize(360, 800)}) {
        // Magenta is far from the dark greys of the background, so a spot left unpainted would
        // stand out in the count below.
        const QImage image = render(background, size, Qt::magenta);
        savePng(image, QStringLiteral("background-%1x%2").arg(size.width()).arg(size.height()));
        // The texture covers everything: no band of the canvas shows through.
        EXPECT_EQ(test::countPixels(image, Qt::magenta, {}, 40), 0);
        // The samples lie a few rows inside the top and bottom edges, in the middle column, and
        // are compared by lightness alone.
        const QColor top = image.pixelColor(size.width() / 2, 2);
        const QColor bottom = image.pixelColor(size.width() / 2, size.height() - 3);
        EXPECT_LT(bottom.lightness(), top.lightness());
        EXPECT_LT(top.lightness(), 70);
    }
    // Cover: the image keeps its aspect ratio; what does not fit is cropped evenly.
    const QRectF wide = KelvraAppBackground::coverSourceRect({1280, 800}, {1600, 500});
    EXPECT_DOUBLE_EQ(wide.width(), 1280);
    EXPECT_DOUBLE_EQ(wide.height(), 400);
    EXPECT_DOUBLE_EQ(wide.top(), 200);
    // Here the ratio is 0.5, so the full height of 800 goes with 400 columns, and the 880 left
    // over are split into 440 on each side.
    const QRectF tall = KelvraAppBackground::coverSourceRect({1280, 800}, {400, 800});
    EXPECT_DOUBLE_EQ(tall.height(), 800);
    EXPECT_DOUBLE_EQ(tall.width(), 400);
    EXPECT_DOUBLE_EQ(tall.left(), 440);

    const QImage& texture = KelvraGraphiteTexture::whole();
    // Comparing addresses shows that repeated calls hand out one shared image and do not build it
    // again.
    EXPECT_EQ(&texture, &KelvraGraphiteTexture::whole());
    savePng(texture, QStringLiteral("graphite-texture"));
    EXPECT_FALSE(KelvraImageAssets::menuIcon().isNull());
    savePng(KelvraImageAssets::menuIcon().pixmap(44, 44).toImage(), QStringLiteral("menu-icon"));
    EXPECT_GT(test::countPixels(KelvraImageAssets::menuIcon().pixmap(44, 44).toImage(), Qt::black, {}, 10), 20);
}

// The cover is made in bands of rows on the thread pool: however the rows are shared out,
// every pixel is the one a single pass makes.
TEST(KelvraGraphiteTextureTest, ACoverIsTheSameWhateverThreadsMakeIt)
{
    const QSize pixels(301, 203);
    // The fractional origin makes the samples fall between texture pixels, where a slip at the
    // edge of a band would be most likely to show.
    const QRectF source(37.5, 12.25, 900, 610);
    QThreadPool& pool = *QThreadPool::globalInstance();
    // The pool is shared by the whole process, so its limit is remembered here and put back after
    // both covers are made.
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    const QImage single = KelvraGraphiteTexture::cover(pixels, source);
    pool.setMaxThreadCount(7);
    const QImage banded = KelvraGraphiteTexture::cover(pixels, source);
    pool.setMaxThreadCount(threads);
    // Two null images would compare equal, so the comparison below means something only once this
    // holds.
    ASSERT_FALSE(single.isNull());
    EXPECT_EQ(single, banded);
    // The whole texture at its own size is the texture.
    EXPECT_EQ(KelvraGraphiteTexture::cover(KelvraGraphiteTexture::size, QRectF(QPointF(), KelvraGraphiteTexture::size)),
        KelvraGraphiteTexture::whole());
}

// A background whose picture is made aside shows the light alone (with its shade) until the
// picture comes. Over the whole window and block by block the two must look the same, so the
// screen does not jump in brightness when the texture arrives: a block of the texture
// differs from the light only by its clouds (at most 3.5 + 1.5 levels), the whole window by
// almost nothing.
TEST(KelvraAppBackgroundTest, TheLightAloneIsTheTexturesMean)
{
    // The mean red, green and blue of `area` of `image`.
    const auto mean = [](const QImage& image, const QRect& area) {
        // Sums are kept as doubles for each channel and divided by the pixel count at the end. The
        // loops include right() and bottom(), which QRect defines as the last column and row
        // inside.
        std::array<double, 3> sums {};
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                sums[0] += qRed(pixel), sums[1] += qGreen(pixel), sums[2] += qBlue(pixel);
            }
        }
        for (double& sum : sums) {
            sum /= double(area.width()) * area.height();
        }
        return sums;
    };
    const auto expectClose = [](const std::array<double, 3>& a, const std::array<double, 3>& b, double tolerance) {
        for (size_t channel = 0; channel < a.size(); ++channel) {
            EXPECT_NEAR(a[channel], b[channel], tolerance) << "channel " << channel;
        }
    };
    // A nearly square and a wide window crop the texture differently, so the light has to match in
    // both cases.
    for (const QSize size : {QSize(920, 760), QSize(1400, 500)}) {
        SCOPED_TRACE(size.width());
        QImage full;
        {
            // The scope ends before the second background is made. Pictures are shared by size and
            // shade, so a textured background still alive could lend its picture to the one meant
            // to wait.
            KelvraAppBackground textured;
            full = render(textured, size, Qt::magenta);
        }
        // The switch is static and affects backgrounds made anywhere, so it is on just for this
        // one rendering and turned off straight after.
        KelvraAppBackground::setMakesPicturesAside(true);
        KelvraAppBackground waiting;
        const QImage quick = render(waiting, size, Qt::magenta);
        KelvraAppBackground::setMakesPicturesAside(false);
        savePng(quick, QStringLiteral("background-light-%1x%2").arg(size.width()).arg(size.height()));
        // Over the whole window the clouds average out, so the means may differ by no more than
        // one level in each channel.
        expectClose(mean(quick, quick.rect()), mean(full, full.rect()), 1.0);
        constexpr int blocks = 8;
        for (int by = 0; by < blocks; ++by) {
            for (int bx = 0; bx < blocks; ++bx) {
                SCOPED_TRACE(QStringLiteral("block %1,%2").arg(bx).arg(by).toStdString());
                // Whole-number division keeps each block inside the image. With a height of 500
                // the last block starts at 437 and takes 62 rows, ending at 498; the single row
                // left over is not looked at.
                const QRect block(size.width() * bx / blocks, size.height() * by / blocks, size.width() / blocks, size.height() / blocks);
                expectClose(mean(quick, block), mean(full, block), 5.0);
            }
        }
    }
}

// Shown backgrounds of one size and shade share one picture; a screen that hides lets its
// picture go, so a page the user left holds no window's worth of memory.
TEST(KelvraAppBackgroundTest, ShownBackgroundsShareAPictureAndHiddenOnesLetItGo)
{
    // The count covers the whole process, so pictures left by an earlier test would spoil the
    // numbers that follow.
    ASSERT_EQ(KelvraAppBackground::picturesInUse(), 0);
    QWidget first;
    QWidget second;
    QWidget darker;
    KelvraAppBackground::attach(&first);
    KelvraAppBackground::attach(&second);
    // All-black stops give this screen a shade of its own at the same size, so it cannot share.
    // That makes two pictures for three screens.
    KelvraAppBackground::attach(&darker, { { 0.0, Qt::black }, { 1.0, Qt::black } });
    for (QWidget* screen : { &first, &second, &darker }) {
        screen->resize(320, 200);
        screen->show();
    }
    ASSERT_TRUE(test::waitUntil([] { return KelvraAppBackground::picturesInUse() == 2; }));
    first.hide();
    EXPECT_EQ(KelvraAppBackground::picturesInUse(), 2) << "the second screen still shows the shared picture";
    // With the second screen hidden nobody shows the shared picture any longer, so the count drops
    // at once and the darker one remains.
    second.hide();
    EXPECT_EQ(KelvraAppBackground::picturesInUse(), 1);
    darker.hide();
    EXPECT_EQ(KelvraAppBackground::picturesInUse(), 0);
    second.show();
    EXPECT_TRUE(test::waitUntil([] { return KelvraAppBackground::picturesInUse() == 1; })) << "made again when it shows";
}

// Made aside, a picture reaches the background that shows, which then draws the texture: the
// same picture the background would have made on the spot. A background covered by another
// screen makes its picture ahead when asked, so its first paint finds it.
TEST(KelvraAppBackgroundTest, PicturesMadeAsideReachTheirBackgrounds)
{
    const QSize size(320, 200);
    QImage onTheSpot;
    {
        // The reference background must be gone before the next part starts, or its picture would
        // still be in use and the one made aside would not be needed.
        QWidget screen;
        KelvraAppBackground::attach(&screen);
        onTheSpot = render(screen, size, Qt::magenta);
    }
    ASSERT_EQ(KelvraAppBackground::picturesInUse(), 0);
    KelvraAppBackground::setMakesPicturesAside(true);
    {
        QWidget screen;
        KelvraAppBackground::attach(&screen);
        screen.resize(size);
        screen.show();
        ASSERT_TRUE(test::waitUntil([] { return KelvraAppBackground::picturesInUse() == 1; }));
        // The images are compared for exact equality, so making the picture aside may not change a
        // single pixel.
        EXPECT_EQ(render(screen, size, Qt::magenta), onTheSpot);
    }
    {
        QWidget screen;
        KelvraAppBackground* covered = KelvraAppBackground::attach(&screen);
        auto* page = new QWidget(&screen);
        // The page promises to paint its whole area and covers the screen, so Qt need not paint
        // the background beneath it. The picture then has to come from prepare() and not from a
        // paint.
        page->setAttribute(Qt::WA_OpaquePaintEvent);
        page->setGeometry(QRect(QPoint(), size));
        screen.resize(size);
        screen.show();
        covered->prepare();
        EXPECT_TRUE(test::waitUntil([] { return KelvraAppBackground::picturesInUse() == 1; }));
    }
    // Restores the process-wide switch, so later tests get their pictures made on the spot again.
    KelvraAppBackground::setMakesPicturesAside(false);
}

TEST(KelvraAppBackgroundTest, AttachedBackgroundFollowsItsScreenAndLetsTapsThrough)
{
    QWidget screen;
    int taps = 0;
    auto* button = new KelvraPrimaryButton(QStringLiteral("Connect"), true, [&taps] { ++taps; }, &screen);
    button->setGeometry(20, 20, 200, 52);
    // Attached after the button exists. A new child normally lands on top of its siblings, so this
    // order checks that the background does not get in the button's way.
    KelvraAppBackground* background = KelvraAppBackground::attach(&screen);
    render(screen, {400, 300}, canvas());
    EXPECT_EQ(background->geometry(), screen.rect());
    screen.resize(500, 420);
    // Gives the resize a chance to be delivered before the background's geometry is compared with
    // the new size.
    QApplication::processEvents();
    EXPECT_EQ(background->geometry(), QRect(0, 0, 500, 420));
    tap(button);
    EXPECT_EQ(taps, 1);
}

TEST(KelvraSharedGlassSurfaceTest, NeutralAndAccentSurfaces)
{
    const QGradientStops neutral = KelvraSharedGlassSurface::gradientStops(Qt::transparent);
    ASSERT_EQ(neutral.size(), 4);
    // A transparent accent leaves the second stop with no colour at all, which is what makes the
    // surface neutral.
    EXPECT_EQ(neutral[1].second.alpha(), 0);
    EXPECT_EQ(KelvraSharedGlassSurface::borderColor(Qt::transparent), QColor::fromRgbF(1, 1, 1, 0.34f));

    const QGradientStops accented = KelvraSharedGlassSurface::gradientStops(KelvraColors::accent());
    EXPECT_EQ(accented[1].second.rgb(), KelvraColors::accent().rgb());
    // The tolerance is a little over one step of eight bits, 1/255 or about 0.0039, so rounding
    // passes and a different opacity does not.
    EXPECT_NEAR(accented[1].second.alphaF(), 0.12, 0.005);
    EXPECT_NEAR(accented[0].second.alphaF(), 0.12, 0.005);
    EXPECT_NEAR(accented[2].second.alphaF(), 0.54, 0.005);
    EXPECT_NEAR(accented[3].second.alphaF(), 0.20, 0.005);
    const QColor border = KelvraSharedGlassSurface::borderColor(KelvraColors::accent());
    EXPECT_EQ(border.rgb(), KelvraColors::accent().rgb());
    EXPECT_NEAR(border.alphaF(), 0.72, 0.005);

    for (const auto& [name, accent] : {std::pair {"neutral", QColor(Qt::transparent)}, std::pair {"accent", KelvraColors::accent()}}) {
        auto* panel = kelvraGlassSurface(new KelvraInfoCard(QStringLiteral("Region"), QStringLiteral("Germany")), 18, accent);
        auto host = column({panel});
        KelvraAppBackground::attach(host.get());
        const QImage image = render(*host, {320, 140}, canvas());
        savePng(image, QStringLiteral("glass-") + QString::fromLatin1(name));
        EXPECT_EQ(panel->cornerRadius(), 18);
        // The border on the panel's left edge, halfway down: accent-tinted or a light neutral.
        const QColor edge = image.pixelColor(panel->x(), panel->y() + panel->height() / 2);
        if (accent.alpha() == 0) {
            // In the neutral case red and blue stay close together, which rules out a visible tint
            // without fixing the exact grey.
            EXPECT_LT(qAbs(edge.red() - edge.blue()), 12);
        } else {
            // The accent has far more green than red, so a lead of more than 30 levels shows that
            // the border took its colour.
            EXPECT_GT(edge.green(), edge.red() + 30);
        }
        // Outside the rounded corner the background shows untouched: as it is with no panel.
        panel->hide();
        // Rendering again with the panel hidden gives the reference for both corner checks. The
        // panel keeps its position while hidden, so its coordinates still point at the same
        // pixels.
        const QImage bare = render(*host, {320, 140}, canvas());
        // With a radius of 18 the arc's centre is at (18, 18). The outermost corner is about 25.5
        // away and lies outside, while (8, 8) is about 14.1 away and lies on the glass.
        EXPECT_EQ(image.pixelColor(panel->x(), panel->y()), bare.pixelColor(panel->x(), panel->y()));
        EXPECT_NE(image.pixelColor(panel->x() + 8, panel->y() + 8), bare.pixelColor(panel->x() + 8, panel->y() + 8));
    }
}

// Opens a dialog in a window of its own and counts the callbacks. Tests call open(), then shoot()
// to have everything laid out and drawn, and only then read geometry or tap.
class KelvraConfirmDialogTest : public ::testing::Test {
protected:
    // Overwrites both callbacks in the fields with the counters, so a test that needs its own
    // cannot use this helper. The window owns the dialog, and a second call destroys the earlier
    // window with its dialog.
    KelvraConfirmDialog* open(KelvraConfirmDialog::Fields fields)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(420, 640);
        // Fills the window with a known colour, so the shade seen through the scrim can be
        // calculated.
        m_window->setAutoFillBackground(true);
        QPalette palette = m_window->palette();
        palette.setColor(QPalette::Window, canvas());
        m_window->setPalette(palette);
        fields.onDismiss = [this] { ++dismissals; };
        fields.onConfirm = [this] { ++confirmations; };
        auto* dialog = new KelvraConfirmDialog(std::move(fields), m_window.get());
        dialog->show();
        return dialog;
    }
    QImage shoot(const QString& name)
    {
        const QImage image = render(*m_window, {420, 640}, canvas());
        savePng(image, name);
        return image;
    }
    // Baseline fields for an idle, destructive dialog; the other tests change only what they are
    // about. The fields are returned by value, so such changes do not reach other tests.
    static KelvraConfirmDialog::Fields deleteAccount()
    {
        KelvraConfirmDialog::Fields fields;
        fields.title = QStringLiteral("Delete account?");
        fields.message = QStringLiteral("All data of your account will be deleted permanently. This action cannot be undone.");
        fields.confirmTitle = QStringLiteral("Delete");
        fields.cancelTitle = QStringLiteral("Cancel");
        fields.destructive = true;
        fields.loadingTitle = QStringLiteral("Deleting account…");
        return fields;
    }

    std::unique_ptr<QWidget> m_window;
    int dismissals = 0;
    int confirmations = 0;
};

TEST_F(KelvraConfirmDialogTest, DestructiveDialogLayoutColoursAndTaps)
{
    KelvraConfirmDialog* dialog = open(deleteAccount());
    const QImage image = shoot(QStringLiteral("dialog-destructive"));

    EXPECT_EQ(dialog->geometry(), m_window->rect());
    const QRect card = dialog->card()->geometry();
    EXPECT_EQ(card.left(), 28);
    // QRect::right() is the last column inside, hence the extra one: 420 - 28 - 1 = 391, which
    // makes the card 364 wide.
    EXPECT_EQ(card.right(), 420 - 28 - 1);
    EXPECT_NEAR(card.center().y(), 320, 1);
    // Scrim: black at 0.62 over the window.
    const QColor scrim = image.pixelColor(5, 5);
    // Black at 0.62 lets 0.38 of the window's colour through, so a channel of 100 would come out
    // as 38. One level of slack covers rounding.
    EXPECT_NEAR(scrim.red(), qRound(canvas().red() * 0.38), 1);
    EXPECT_NEAR(scrim.blue(), qRound(canvas().blue() * 0.38), 1);
    EXPECT_EQ(image.pixelColor(card.left() + 2, card.top() + 2), KelvraColors::background());

    // Button positions are relative to the card, so the card's corner is added to get window and
    // image coordinates.
    const QRect confirm = dialog->confirmButton()->geometry().translated(card.topLeft());
    const QRect cancel = dialog->cancelButton()->geometry().translated(card.topLeft());
    EXPECT_EQ(confirm.height(), 52);
    // The inclusive bottom needs the extra one here, whereas the check below compares two
    // inclusive bottoms and needs none.
    EXPECT_EQ(cancel.top() - confirm.bottom() - 1, 12);
    EXPECT_EQ(card.bottom() - cancel.bottom(), 24);
    EXPECT_EQ(confirm.left(), card.left() + 24);
    EXPECT_TRUE(near(strongestColor(image, KelvraColors::background(), confirm), KelvraColors::error()));
    EXPECT_TRUE(near(strongestColor(image, KelvraColors::background(), cancel), KelvraColors::textSecondary()));

    tap(dialog, {card.center().x(), card.top() + 4}); // on the card: nothing
    EXPECT_EQ(dismissals, 0);
    // The card starts at column 28, so this point lies on the scrim.
    tap(dialog, {10, 10});
    EXPECT_EQ(dismissals, 1);
    // Cancel and the scrim share onDismiss, so the same counter goes from one to two.
    tap(dialog->cancelButton());
    EXPECT_EQ(dismissals, 2);
    // The confirm control wraps its button together with a progress line, so the tap goes to the
    // inner button.
    tap(dialog->confirmButton()->button());
    EXPECT_EQ(confirmations, 1);
}

TEST_F(KelvraConfirmDialogTest, PrimaryDialogConfirmsInTheAccent)
{
    KelvraConfirmDialog::Fields fields = deleteAccount();
    fields.title = QStringLiteral("Sign out?");
    fields.message = QStringLiteral("Your session will be removed from this device.");
    fields.confirmTitle = QStringLiteral("Sign out");
    fields.destructive = false;
    KelvraConfirmDialog* dialog = open(fields);
    const QImage image = shoot(QStringLiteral("dialog-primary"));
    const QRect confirm = dialog->confirmButton()->geometry().translated(dialog->card()->pos());
    // Only the destructive flag decides between the error colour and the accent; the colour is
    // measured against the card's own background.
    EXPECT_TRUE(near(strongestColor(image, KelvraColors::background(), confirm), KelvraColors::accent()));
}

TEST_F(KelvraConfirmDialogTest, LoadingWithoutLoadingTitleKeepsTheConfirmTitleAndBlocksEverything)
{
    KelvraConfirmDialog::Fields fields = deleteAccount();
    // With no loading title the dialog falls back to the confirm title, so the progress line is
    // what shows that work is going on.
    fields.loadingTitle.reset();
    fields.loading = true;
    KelvraConfirmDialog* dialog = open(fields);
    const QImage image = shoot(QStringLiteral("dialog-loading"));

    EXPECT_EQ(dialog->confirmButton()->button()->title(), QStringLiteral("Delete"));
    EXPECT_TRUE(dialog->confirmButton()->progressLine()->isVisible());
    EXPECT_FALSE(dialog->confirmButton()->button()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    const QRect card = dialog->card()->geometry();
    const QRect cancel = dialog->cancelButton()->geometry().translated(card.topLeft());
    EXPECT_TRUE(near(strongestColor(image, KelvraColors::background(), cancel), KelvraColors::textTertiary()));

    // Tries every way out in turn: scrim, cancel and confirm. While loading, none of them may
    // reach a callback.
    tap(dialog, {10, 10});
    tap(dialog->cancelButton());
    tap(dialog->confirmButton()->button());
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(confirmations, 0);

    // The same dialog becomes dismissible again once loading ends, without being built anew.
    dialog->setLoading(false);
    tap(dialog, {10, 10});
    EXPECT_EQ(dismissals, 1);
}

TEST_F(KelvraConfirmDialogTest, LoadingShowsTheLoadingTitle)
{
    KelvraConfirmDialog::Fields fields = deleteAccount();
    fields.loading = true;
    KelvraConfirmDialog* dialog = open(fields);
    dialog->confirmButton()->progressLine()->setPhase(0.5);
    shoot(QStringLiteral("dialog-loading-title"));
    EXPECT_EQ(dialog->confirmButton()->button()->title(), QStringLiteral("Deleting account…"));
}

TEST_F(KelvraConfirmDialogTest, DismissDisabledIgnoresTheScrimAndDisablesCancelEvenWhenIdle)
{
    KelvraConfirmDialog::Fields fields = deleteAccount();
    // Unlike loading, this closes just the ways to dismiss: the confirm button still works, as the
    // end of the test shows.
    fields.dismissEnabled = false;
    KelvraConfirmDialog* dialog = open(fields);
    const QImage image = shoot(QStringLiteral("dialog-dismiss-disabled"));
    const QRect cancel = dialog->cancelButton()->geometry().translated(dialog->card()->pos());
    EXPECT_TRUE(near(strongestColor(image, KelvraColors::background(), cancel), KelvraColors::textTertiary()));
    tap(dialog, {10, 10});
    tap(dialog->cancelButton());
    EXPECT_EQ(dismissals, 0);
    tap(dialog->confirmButton()->button());
    EXPECT_EQ(confirmations, 1);
}

TEST_F(KelvraConfirmDialogTest, FollowsTheWindowSize)
{
    KelvraConfirmDialog* dialog = open(deleteAccount());
    shoot(QStringLiteral("dialog-before-resize"));
    m_window->resize(800, 500);
    QApplication::processEvents();
    EXPECT_EQ(dialog->geometry(), QRect(0, 0, 800, 500));
    // The side margins stay at 28 each, so the card grows with the window to 800 - 56 = 744.
    EXPECT_EQ(dialog->card()->width(), 800 - 56);
}

// A caller usually removes the dialog from its own callback. The callback's captures must
// outlive that removal: they live in the dialog's fields, which go with it.
struct DeletingCaller {
    static inline KelvraConfirmDialog* dialog = nullptr;
    // Watches the captured value without keeping it alive, so it tells whether any copy of the
    // callback still exists.
    static inline std::weak_ptr<int> capture;
    static inline bool captureAliveAfterDelete = false;

    static std::function<void()> callback()
    {
        // The closure returned below holds the strong reference once this function ends, so the
        // value lives exactly as long as the last copy of the callback.
        auto keep = std::make_shared<int>(7);
        capture = keep;
        return [keep] {
            delete dialog;
            dialog = nullptr;
            // Runs after the dialog is gone and touches statics only. If the callback had been
            // destroyed along with the dialog, the captured value would be expired and the flag
            // would stay false.
            captureAliveAfterDelete = !capture.expired();
        };
    }
};

TEST(KelvraConfirmDialogCallbackTest, ACallbackMayDeleteTheDialog)
{
    enum class Way { Scrim, Cancel, Confirm };
    for (const Way way : {Way::Scrim, Way::Cancel, Way::Confirm}) {
        QWidget window;
        window.resize(420, 640);
        KelvraConfirmDialog::Fields fields;
        fields.title = QStringLiteral("Delete account?");
        fields.confirmTitle = QStringLiteral("Delete");
        fields.cancelTitle = QStringLiteral("Cancel");
        fields.destructive = true;
        (way == Way::Confirm ? fields.onConfirm : fields.onDismiss) = DeletingCaller::callback();
        // The state is static and carries over between rounds, so the flag is cleared before each
        // dialog is built.
        DeletingCaller::captureAliveAfterDelete = false;
        // The fields are moved in, which leaves the dialog as the holder of the callback; a copy
        // kept here would keep the capture alive and hide a failure.
        DeletingCaller::dialog = new KelvraConfirmDialog(std::move(fields), &window);
        DeletingCaller::dialog->show();
        render(window, {420, 640}, canvas());

        switch (way) {
        // The three branches cover the separate paths on which the dialog calls out and may find
        // itself deleted on return.
        case Way::Scrim: tap(DeletingCaller::dialog, {10, 10}); break;
        case Way::Cancel: DeletingCaller::dialog->cancelButton()->click(); break;
        case Way::Confirm: DeletingCaller::dialog->confirmButton()->button()->click(); break;
        }
        EXPECT_EQ(DeletingCaller::dialog, nullptr) << int(way);
        EXPECT_TRUE(DeletingCaller::captureAliveAfterDelete) << int(way);
        // Once the click has returned nothing may hold the callback any more, so a copy kept for
        // the call must have been released.
        EXPECT_TRUE(DeletingCaller::capture.expired()) << int(way);
    }
}

TEST(KelvraSizedSheetTest, AlwaysTheSheetSizeWithShortContentAtTheTop)
{
    QWidget window;
    window.resize(900, 800);
    auto* shortContent = new KelvraInfoCard(QStringLiteral("Email"), QStringLiteral("someone@example.com"));
    // Declared after the window it belongs to, so it is destroyed first. A child on the stack
    // needs that order, or its parent would try to delete it.
    KelvraSizedSheet sheet(shortContent, &window);
    KelvraAppBackground::attach(&sheet);
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    const QImage image = render(sheet, {}, canvas());
    savePng(image, QStringLiteral("sized-sheet"));
    EXPECT_EQ(sheet.size(), QSize(560, 680));
    EXPECT_EQ(shortContent->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(shortContent->width(), 560);
    // Well under the sheet's 680, so short content keeps its own height and is not stretched to
    // fill the sheet.
    EXPECT_LT(shortContent->height(), 200);

    auto* tall = new QWidget;
    tall->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Larger than the sheet in both directions, so a sheet that grew with its content would fail
    // the size check below.
    tall->setMinimumSize(900, 1200);
    KelvraSizedSheet big(tall, &window);
    EXPECT_EQ(big.size(), QSize(560, 680));
}

} // namespace
} // namespace kelvra
