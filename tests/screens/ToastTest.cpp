// The toast: when texts show and are cleared (on a clock the tests move by hand), that clicks
// pass through the banner, how long texts wrap, and the pictures.

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"
#include "ApplicationLibrary/screens/KelvraToast.h"
#include "ApplicationLibrary/screens/KelvraToastBanner.h"
#include "ApplicationLibrary/screens/KelvraToastText.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/screens/ScreensTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {
namespace {

using namespace std::chrono_literals;

// Sets texts on a KelvraToastText and checks what the banner over a small screen shows and when
// the text is cleared again. Screen joins the text, a top bar and the overlay from kelvraToast,
// which schedules its waits on a ManualClock. Clearing therefore happens only when a test advances
// that clock, while the banner's showing, hiding and sliding run in real time and are waited for.
// A changed text starts a two-second wait of its own, which at its end clears the message only if
// it still holds the same text.
constexpr QSize screenSize(420, 320);

// A screen with a top bar, whose back button lies partly under the banner.
struct Screen {
    // Declared first because the initializer of message already uses it.
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    KelvraToastText* message = new KelvraToastText(host.get());
    QWidget* overlay = nullptr;
    test::ManualClock clock;
    KelvraScreenTopBar* bar = nullptr;
    int backPresses = 0;

    // The initial text is set before kelvraToast is called, so the toast meets it as a text that
    // was already there and not as a change.
    explicit Screen(std::optional<QString> initial = std::nullopt)
    {
        message->setValue(initial);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The callback keeps a pointer to this Screen, so the object has to stay where it was
        // built.
        bar = new KelvraScreenTopBar(QStringLiteral("Account"), [this] { ++backPresses; });
        layout->addWidget(bar);
        layout->addStretch(1);
        overlay = kelvraToast(host.get(), message, clock.scheduler());
    }

    KelvraToastBanner* banner() const { return host->findChild<KelvraToastBanner*>(QStringLiteral("kelvra.toast")); }
    // Asks the banner's parent, the widget that is shown and hidden. In Qt, isVisible is true only
    // while the widgets above it are shown as well.
    bool bannerShown() const { return banner()->parentWidget()->isVisible(); }
    QImage render() { return test::render(*host, screenSize); }
};

TEST(KelvraToastTest, ANewTextReplacesTheShownOneAndEachIsClearedTwoSecondsAfterItWasSet)
{
    Screen screen;
    screen.render();
    screen.message->setValue(QStringLiteral("A"));
    // A is set at 0 ms and its wait ends at 2000; B is set at 500 and its wait ends at 2500. The
    // steps below stop at 2000, 2499 and 2500, so B is seen to survive A's wait and to go exactly
    // at its own.
    screen.clock.advance(500ms);
    screen.message->setValue(QStringLiteral("B"));
    EXPECT_EQ(screen.banner()->message(), QStringLiteral("B"));
    screen.clock.advance(1500ms); // A's wait ends and finds B
    EXPECT_EQ(screen.message->value(), QStringLiteral("B"));
    screen.clock.advance(499ms);
    EXPECT_EQ(screen.message->value(), QStringLiteral("B"));
    screen.clock.advance(1ms);
    EXPECT_EQ(screen.message->value(), std::nullopt);
}

TEST(KelvraToastTest, AThenBThenAIsClearedTwoSecondsAfterTheFirstA)
{
    Screen screen;
    screen.render();
    screen.message->setValue(QStringLiteral("A"));
    screen.clock.advance(500ms);
    screen.message->setValue(QStringLiteral("B"));
    screen.clock.advance(500ms);
    screen.message->setValue(QStringLiteral("A"));
    // The second A was set at 1000 ms, and this step reaches 1999. One more millisecond ends the
    // first A's wait, which clears the text although the second A has been there for only a
    // second.
    screen.clock.advance(999ms);
    EXPECT_EQ(screen.message->value(), QStringLiteral("A"));
    screen.clock.advance(1ms); // the first A's wait compares texts, not moments
    EXPECT_EQ(screen.message->value(), std::nullopt);
    screen.clock.advance(5s); // the other waits find nothing to clear
    EXPECT_EQ(screen.message->value(), std::nullopt);
    // The count includes waits that have already ended: all three are over by now, and clearing
    // the text added none.
    EXPECT_EQ(screen.clock.scheduledCount(), 3);
}

TEST(KelvraToastTest, TheSameTextAgainStartsNoNewWait)
{
    Screen screen;
    screen.message->setValue(QStringLiteral("Failed to delete account"));
    screen.clock.advance(1s);
    screen.message->setValue(QStringLiteral("Failed to delete account"));
    // Setting an equal text is no change, so the first wait goes on and clears the text two
    // seconds after it was first set, not three.
    EXPECT_EQ(screen.clock.scheduledCount(), 1);
    screen.clock.advance(1s);
    EXPECT_EQ(screen.message->value(), std::nullopt);
}

TEST(KelvraToastTest, ATextPresentBeforeTheToastShowsAndStaysUntilItChanges)
{
    Screen screen(QStringLiteral("Already here"));
    screen.render();
    EXPECT_TRUE(screen.bannerShown());
    EXPECT_EQ(screen.banner()->message(), QStringLiteral("Already here"));
    screen.clock.advance(10s);
    EXPECT_EQ(screen.message->value(), QStringLiteral("Already here"));
    // No wait was ever scheduled for the initial text, which is why ten seconds leave it alone.
    // The change below starts the first one.
    EXPECT_EQ(screen.clock.scheduledCount(), 0);
    screen.message->setValue(QStringLiteral("Changed"));
    screen.clock.advance(2s);
    EXPECT_EQ(screen.message->value(), std::nullopt);
}

TEST(KelvraToastTest, ATextTheScreenClearsItselfHidesTheBannerAndTheWaitDoesNothing)
{
    Screen screen;
    screen.render();
    screen.message->setValue(QStringLiteral("Saved"));
    ASSERT_TRUE(test::waitUntil([&] { return screen.bannerShown(); }));
    screen.message->clear();
    EXPECT_TRUE(test::waitUntil([&] { return !screen.bannerShown(); }));
    // The clock has not moved since "Saved" was set, so both waits are due at the same moment and
    // a single step of two seconds ends them both.
    screen.message->setValue(QStringLiteral("Other"));
    screen.clock.advance(2s); // "Saved"'s wait finds "Other", then "Other"'s own clears it
    EXPECT_EQ(screen.message->value(), std::nullopt);
}

TEST(KelvraToastTest, AClickUnderTheBannerReachesTheControlBeneath)
{
    Screen screen;
    screen.render();
    screen.message->setValue(QStringLiteral("Failed to delete account"));
    // Once it has slid into place.
    ASSERT_TRUE(test::waitUntil([&] { return screen.bannerShown() && screen.banner()->mapTo(screen.host.get(), QPoint()).y() == 8; }));
    // Both rectangles are mapped to the host's coordinates; otherwise they could not be
    // intersected or used for the tap.
    const QRect banner(screen.banner()->mapTo(screen.host.get(), QPoint()), screen.banner()->size());
    const QRect back(screen.bar->backButton()->mapTo(screen.host.get(), QPoint()), screen.bar->backButton()->size());
    // The centre of the overlap lies inside both widgets, so the tap lands on the banner and on
    // the button at once.
    const QRect under = banner.intersected(back);
    ASSERT_FALSE(under.isEmpty()) << "the banner should lie over the back button";
    test::tap(screen.host.get(), under.center());
    EXPECT_EQ(screen.backPresses, 1);
}

TEST(KelvraToastTest, ALongTextWrapsInsideThe24PixelMargins)
{
    Screen screen;
    screen.render();
    screen.message->setValue(QStringLiteral("The connection to the service was lost while your devices were being "
                                            "loaded; please try again in a moment."));
    ASSERT_TRUE(test::waitUntil([&] { return screen.bannerShown(); }));
    // Rendered again now that the banner is shown, before its position and size are measured.
    screen.render();
    const QPoint origin = screen.banner()->mapTo(screen.host.get(), QPoint());
    EXPECT_EQ(origin.x(), 24);
    // 24 pixels on each side: 420 - 48 leaves 372.
    EXPECT_EQ(screen.banner()->width(), screenSize.width() - 48);
    const KelvraTextLabel* label = screen.banner()->messageLabel();
    // Taller than two lines of the label's font, less two pixels of leeway, so the text must have
    // wrapped.
    EXPECT_GT(label->height(), 2 * QFontMetrics(label->textStyle().font()).height() - 2);
    // The label's right edge may reach 420 - 24 - 16 = 380 at most: the outer margin and a further
    // 16 pixels inside the banner.
    EXPECT_LE(label->mapTo(screen.host.get(), QPoint(label->width(), 0)).x(), screenSize.width() - 24 - 16);
}

TEST(KelvraToastTest, Pictures)
{
    struct Case {
        const char* language;
        KelvraLanguage value;
        QString shortText;
        QString longText;
    };
    const Case cases[] = {
        {"en", KelvraLanguage::en, QStringLiteral("Failed to delete account"),
         QStringLiteral("The connection to the service was lost while your devices were being loaded; please try again "
                        "in a moment.")},
        {"ar", KelvraLanguage::ar, QString::fromUtf8("تعذّر حذف الحساب"),
         QString::fromUtf8("انقطع الاتصال بالخدمة أثناء تحميل أجهزتك؛ يرجى المحاولة مرة أخرى بعد قليل.")},
        {"ja", KelvraLanguage::ja, QString::fromUtf8("アカウントを削除できませんでした"),
         QString::fromUtf8("デバイスの読み込み中にサービスとの接続が切れました。しばらくしてからもう一度お試しください。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        for (const auto& [name, text] : {std::pair {"short", c.shortText}, std::pair {"long", c.longText}}) {
            // Each picture gets its own screen, so no earlier text or animation shows in it.
            Screen screen;
            // Set before the first render, so the layout runs in the language's direction from the
            // start.
            screen.host->setLayoutDirection(test::direction(c.value));
            screen.render();
            screen.message->setValue(text);
            // The slide and fade finish before the picture.
            ASSERT_TRUE(test::waitForAnimations(*screen.host));
            const QImage image = screen.render();
            test::saveScreenPng(image, QStringLiteral("toast-%1-%2").arg(QLatin1String(name), QLatin1String(c.language)));
            // The same corner is expected for short and long texts and in both directions, so the
            // banner's left edge depends neither on the text's length nor on right-to-left layout.
            EXPECT_EQ(screen.banner()->mapTo(screen.host.get(), QPoint()), QPoint(24, 8));
        }
    }
}

} // namespace
} // namespace kelvra
