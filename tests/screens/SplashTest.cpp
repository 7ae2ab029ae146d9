// The splash view: its pieces, the centred message, and the pictures.

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraProgressLine.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/screens/KelvraSplashView.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/screens/ScreensTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

constexpr QSize kSplashWindowSize(420, 720);

// The progress line is expected to fill the window between the two side insets, so its width is
// derived from the 420 pixels of the window and follows a change of the inset.
TEST(KelvraSplashViewTest, VersionProgressLineAndMessage)
{
    KelvraSplashView splash(QStringLiteral("Preparing…"));
    test::render(splash, kSplashWindowSize);
    EXPECT_EQ(splash.versionLabel()->text(), QStringLiteral("v") + KelvraUiConfig::version());
    EXPECT_EQ(splash.versionLabel()->color(), KelvraColors::textTertiary());
    EXPECT_EQ(splash.progressLine()->height(), 4);
    EXPECT_EQ(splash.progressLine()->width(), kSplashWindowSize.width() - 2 * KelvraSplashView::sideInset);
    EXPECT_EQ(splash.messageLabel()->color(), KelvraColors::textSecondary());
}

TEST(KelvraSplashViewTest, ALongMessageWrapsInsideTheInsetsAndTheColumnStaysCentred)
{
    // The short message is the baseline: both views get the same window size, so differences in
    // height and position come from the text alone.
    KelvraSplashView shortSplash(QStringLiteral("Loading"));
    KelvraSplashView longSplash(QStringLiteral("Restoring your session, loading the regions of your account and "
                                               "measuring how fast each one answers before the first connection"));
    test::render(shortSplash, kSplashWindowSize);
    test::render(longSplash, kSplashWindowSize);
    const KelvraTextLabel* message = longSplash.messageLabel();
    EXPECT_GE(message->x(), KelvraSplashView::sideInset);
    // QRect::right() is x + width - 1, so one is added to get the true right edge.
    EXPECT_LE(message->geometry().right() + 1, kSplashWindowSize.width() - KelvraSplashView::sideInset);
    const int growth = message->height() - shortSplash.messageLabel()->height();
    // Proves that the long message really took more lines. Without growth the check of the
    // centring below would compare zero with zero and pass for nothing.
    EXPECT_GT(growth, 20);
    // Centred: the column grew up by half of what it grew in all.
    const int raised = shortSplash.progressLine()->y() - longSplash.progressLine()->y();
    // One pixel of play covers whole-number rounding: a growth of 41 gives 41 / 2 = 20, and a rise
    // of 19, 20 or 21 passes.
    EXPECT_NEAR(raised, growth / 2, 1);
}

TEST(KelvraSplashViewTest, MakingItOpensNoWindowOfItsOwn)
{
    // A piece shown before it had a parent flashes as a window of its own.
    struct WindowsShown : QObject {
        QStringList names;
        // Sees the events of the application's objects before they are delivered. Only a Show of a
        // widget that is a window at that moment counts; a child shown inside its parent does not.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::Show && widget && widget->isWindow()) {
                names.append(widget->objectName());
            }
            // Returning false lets the event go on to its receiver, so watching changes nothing.
            return false;
        }
    } shown;
    // Installed before the view is made, since the constructor is what is being watched. The view
    // itself is never shown here, so it adds no entry of its own.
    qApp->installEventFilter(&shown);
    const KelvraSplashView splash(QStringLiteral("Checking available regions…"));
    qApp->removeEventFilter(&shown);
    // A window without an object name still adds an empty entry, so the list is not empty and the
    // test fails even though the message names nothing.
    EXPECT_TRUE(shown.names.isEmpty()) << shown.names.join(QLatin1Char(' ')).toStdString();
}

TEST(KelvraSplashViewTest, AnEmptyMessageShowsNoText)
{
    // Braces are needed: with round brackets, `splash(QString())` would declare a function instead
    // of a view.
    KelvraSplashView splash {QString()};
    test::render(splash, kSplashWindowSize);
    // isVisible() is also false for a child of a view that is not shown. The two checks after this
    // one rule that out, so the label must have been hidden by itself.
    EXPECT_FALSE(splash.messageLabel()->isVisible());
    EXPECT_TRUE(splash.progressLine()->isVisible());
    EXPECT_TRUE(splash.versionLabel()->isVisible());
}

// Draws an empty and a long message in a left-to-right, a right-to-left and a Japanese text, which
// has no blanks to wrap at. That makes six pictures, with names such as splash-long-ar.
TEST(KelvraSplashViewTest, Pictures)
{
    struct Case {
        const char* language;
        KelvraLanguage value;
        QString longMessage;
    };
    const Case cases[] = {
        {"en", KelvraLanguage::en,
         QStringLiteral("Restoring your session, loading the regions of your account and measuring how fast each one "
                        "answers before the first connection")},
        {"ar", KelvraLanguage::ar, QString::fromUtf8("جارٍ استعادة جلستك وتحميل مناطق حسابك وقياس سرعة استجابة كل منطقة قبل الاتصال الأول")},
        {"ja", KelvraLanguage::ja, QString::fromUtf8("セッションを復元し、アカウントの地域を読み込み、最初の接続の前に各地域の応答速度を測定しています")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Both pairs must deduce to the same type, a C string and a QString, or the braced list
        // would not compile.
        for (const auto& [name, message] : {std::pair {"empty", QString()}, std::pair {"long", c.longMessage}}) {
            SCOPED_TRACE(name);
            KelvraSplashView splash(message);
            // Set before rendering, so that the picture is laid out in the language's own
            // direction.
            splash.setLayoutDirection(test::direction(c.value));
            const QImage picture = test::render(splash, kSplashWindowSize);
            test::saveScreenPng(picture, QStringLiteral("splash-%1-%2").arg(QLatin1String(name), QLatin1String(c.language)));
            EXPECT_EQ(picture.size(), kSplashWindowSize);
            test::expectShown(picture, splash, {QStringLiteral("kelvra.splash.wordmark")});
            // The version and the message (when there is one) in their own colours.
            test::expectTextsDrawn(picture, splash);
            EXPECT_EQ(splash.messageLabel()->isVisible(), !message.isEmpty());
            // The line is drawn in the accent over its surroundings, wherever its moving
            // segment happens to be: its strongest pixel lies nearer the accent than they do.
            const QRect line = test::areaIn(splash, *splash.progressLine());
            // The background is sampled three pixels above the line, at its horizontal centre,
            // where the moving segment cannot colour it.
            const QColor around = picture.pixelColor(line.center().x(), line.top() - 3);
            const QColor strongest = test::strongestColor(picture, around, line);
            // Sum of the differences per channel: (10, 20, 30) and (13, 16, 30) are 3 + 4 + 0 = 7
            // apart.
            const auto distance = [](const QColor& a, const QColor& b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            };
            // Strictly less, so a line area left wholly in the surrounding colour fails, as both
            // distances would then be equal.
            EXPECT_LT(distance(strongest, KelvraColors::accent()), distance(around, KelvraColors::accent()));
        }
    }
}

} // namespace
} // namespace kelvra
