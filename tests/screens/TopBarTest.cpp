// The screen top bar: the back button's square, the wrapping title, the divider, and the
// pictures of each form.

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/screens/ScreensTestSupport.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
namespace {

// Fixed so that expected positions can be worked out from it: the button's mirrored x and the
// title's right edge both start from 420.
constexpr int screenWidth = 420;

// The bar at the top of a screen of `screenWidth`, as a product screen lays it out.
struct TopBarScreen {
    // This is the one owning pointer. Adding the bar and `below` to the host's layout makes the
    // host their parent, so both are deleted with it.
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    KelvraScreenTopBar* bar = nullptr;
    QWidget* below = new QWidget;
    // Raised by the callback handed to the bar. That callback captures `this`, so the object must
    // stay where it was built for as long as its bar can be pressed.
    int backPresses = 0;

    explicit TopBarScreen(const QString& title, bool divider = false, bool safeArea = false)
    {
        bar = new KelvraScreenTopBar(title, [this] { ++backPresses; }, QStringLiteral("kelvra.screen.back"), safeArea, divider);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // With no margins and no spacing the bar sits at the host's origin and `below` starts
        // exactly at the bar's height. The position checks rely on both.
        layout->setSpacing(0);
        layout->addWidget(bar);
        below->setObjectName(QStringLiteral("below"));
        // The stretch gives the spare height to `below`, so the bar keeps the height its content
        // asks for.
        layout->addWidget(below, 1);
    }

    QImage render() { return test::render(*host, QSize(screenWidth, 200)); }
};

const QString longTitle = QStringLiteral("A screen title long enough that it cannot stay on one line of the bar");

TEST(KelvraScreenTopBarTest, TheBackButtonIsA48PixelSquareThatAnswersEverywhere)
{
    TopBarScreen screen(QStringLiteral("Account"));
    // The picture is not used here. The call gives the host its size, and the layout must have run
    // before sizes and positions are read.
    screen.render();
    auto* back = screen.host->findChild<KelvraHitAreaButton*>(QStringLiteral("kelvra.screen.back"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size(), QSize(48, 48));
    EXPECT_EQ(back->mapTo(screen.host.get(), QPoint()), QPoint(4, 8));
    // Corners of the square, not only the chevron in its middle.
    for (const QPoint corner : {QPoint(1, 1), QPoint(46, 1), QPoint(1, 46), QPoint(46, 46), QPoint(24, 24)}) {
        // The button covers 0 to 47 each way, so 1 and 46 lie one pixel inside its edges. The tap
        // is aimed at the host, at the mapped point, so a widget lying over the button would show
        // up as a missing press.
        test::tap(screen.host.get(), back->mapTo(screen.host.get(), corner));
    }
    EXPECT_EQ(screen.backPresses, 5);
    // The chevron is drawn in the primary text colour: its thin lines blend it with the
    // background, so its strongest pixel lies on the way from one to the other.
    const QImage image = screen.render();
    const QColor background = KelvraColors::background();
    const QColor primary = KelvraColors::textPrimary();
    // The button's geometry can serve as an area of the host's picture because the bar lies at the
    // host's origin.
    const QColor chevron = test::strongestColor(image, background, back->geometry());
    // The share of the text colour in the pixel, worked out from red alone. With a background red
    // of 255, a text red of 5 and a pixel red of 55 it is -200 / -250 = 0.8. The two colours must
    // differ in red for this to work.
    const qreal coverage = qreal(chevron.red() - background.red()) / (primary.red() - background.red());
    EXPECT_GT(coverage, 0.5);
    // The same share is applied to each channel, so a chevron of another hue that happens to match
    // in red still fails in green or blue.
    const QColor expected = QColor::fromRgbF(float(background.redF() + coverage * (primary.redF() - background.redF())),
                                             float(background.greenF() + coverage * (primary.greenF() - background.greenF())),
                                             float(background.blueF() + coverage * (primary.blueF() - background.blueF())));
    EXPECT_TRUE(test::near(chevron, expected, 4)) << chevron.name().toStdString();
}

TEST(KelvraScreenTopBarTest, ALongTitleWrapsAndTheRowGrowsWhileTheBackButtonKeepsItsSquare)
{
    // The trailing underscores are needed because `short` and `long` are keywords.
    TopBarScreen short_(QStringLiteral("Account"));
    TopBarScreen long_(longTitle);
    short_.render();
    long_.render();
    EXPECT_EQ(short_.bar->height(), 64);
    // A clear 20 pixels are asked for, so a pixel or two of difference cannot pass for a wrapped
    // line.
    EXPECT_GT(long_.bar->height(), short_.bar->height() + 20);
    EXPECT_EQ(long_.bar->backButton()->size(), QSize(48, 48));
    // The title keeps 48 pixels free on both sides of the row (the button and the spacer).
    const QRect title = long_.bar->titleLabel()->geometry();
    EXPECT_EQ(title.left(), 4 + 48 + long_.bar->layout()->itemAt(0)->layout()->spacing());
    // QRect::right() is the last pixel inside, one less than the edge, hence the - 1. With a
    // spacing of 8 the title would run from 60 to 359, and 420 - 4 - 48 - 359 - 1 gives 8 again.
    EXPECT_EQ(screenWidth - 4 - 48 - title.right() - 1, long_.bar->layout()->itemAt(0)->layout()->spacing());
    // What follows the bar starts right below the grown row.
    EXPECT_EQ(long_.below->y(), long_.bar->height());
}

TEST(KelvraScreenTopBarTest, TheDividerFollowsTheRowWithoutAGapAndTheSafeAreaChangesNothing)
{
    TopBarScreen plain(QStringLiteral("Support"));
    TopBarScreen divided(QStringLiteral("Support"), true);
    TopBarScreen safe(QStringLiteral("Support"), false, true);
    const QImage plainImage = plain.render();
    const QImage safeImage = safe.render();
    divided.render();
    // The exact sum leaves no room for layout spacing between the row and its divider.
    EXPECT_EQ(divided.bar->height(), plain.bar->height() + KelvraScreenTopBar::dividerHeight);
    EXPECT_EQ(plainImage, safeImage);
    EXPECT_EQ(safe.bar->backButton()->mapTo(safe.host.get(), QPoint()), QPoint(4, 8));
}

TEST(KelvraScreenTopBarTest, AnEmptyTitleLeavesTheBackButtonWorking)
{
    // Braces are needed: with parentheses this line would declare a function taking a function
    // that returns QString.
    TopBarScreen screen {QString()};
    screen.render();
    test::tap(screen.host.get(), screen.bar->backButton()->geometry().center());
    EXPECT_EQ(screen.backPresses, 1);
}

TEST(KelvraScreenTopBarTest, TitlesArePlainText)
{
    // The tag would vanish if read as rich text and the ampersand could be taken for a shortcut
    // mark, so both must come back unchanged.
    TopBarScreen screen(QStringLiteral("<b>Devices</b> & more"));
    EXPECT_EQ(screen.bar->titleLabel()->text(), QStringLiteral("<b>Devices</b> & more"));
}

TEST(KelvraScreenTopBarTest, Pictures)
{
    struct Case {
        const char* language;
        KelvraLanguage value;
        QString shortTitle;
        QString longTitle;
    };
    // Inside these initializers `longTitle` is the constant of the namespace, not the member of
    // `Case`.
    const Case cases[] = {
        {"en", KelvraLanguage::en, QStringLiteral("Account"), longTitle},
        {"ar", KelvraLanguage::ar, QString::fromUtf8("الحساب"),
         QString::fromUtf8("عنوان شاشة طويل بما يكفي بحيث لا يمكن أن يبقى في سطر واحد من الشريط")},
        {"ja", KelvraLanguage::ja, QString::fromUtf8("アカウント"),
         QString::fromUtf8("バーの一行には収まらないほど長い画面のタイトルです。折り返して表示されます")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        for (const auto& [name, title, divider] : {std::tuple {"short", c.shortTitle, false},
                                                   std::tuple {"long", c.longTitle, false},
                                                   std::tuple {"divider", c.shortTitle, true}}) {
            TopBarScreen screen(title, divider);
            // Set before rendering, because mirroring happens when the layout places its items.
            screen.host->setLayoutDirection(test::direction(c.value));
            const QImage image = screen.render();
            // The 16 extra rows show what borders the bar from below, which is where a divider has
            // to stand out.
            test::saveScreenPng(image.copy(0, 0, screenWidth, screen.bar->height() + 16),
                                QStringLiteral("topbar-%1-%2").arg(QLatin1String(name), QLatin1String(c.language)));
            // Right to left, the back button stands on the right.
            const int backX = screen.bar->backButton()->mapTo(screen.host.get(), QPoint()).x();
            // Mirrored, the 4 pixel margin is on the right: 420 - 4 - 48 = 368.
            EXPECT_EQ(backX, test::direction(c.value) == Qt::RightToLeft ? screenWidth - 4 - 48 : 4);
        }
    }
}

} // namespace
} // namespace kelvra
