// The support screen: the diagnostics row answers anywhere inside it, the mail link goes to
// the desktop's mail handler, a support address that is not one mailbox leaves the link
// out, back does only that, and the pictures.

#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/screens/KelvraLegalContent.h"
#include "ApplicationLibrary/screens/KelvraSupportView.h"
#include "Library/storage/UserDefaults.h"
#include "tests/foundation/RenderSupport.h"
#include "tests/screens/AccountScreensSupport.h"

#include <QDesktopServices>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra {

namespace {

using test::child;

// A support screen that counts its two callbacks. It is rendered once on construction, so its rows
// have their geometry before a test taps them. The callbacks hold `this`, so a Support must not be
// moved after it is built.
struct Support {
    explicit Support(KelvraLanguage language = KelvraLanguage::en)
        : view(std::make_unique<KelvraSupportView>(test::stringsFor(language), [this] { ++backs; },
                                                   [this] { ++diagnostics; }))
    {
        view->resize(test::mainWindowSize);
        test::render(*view, test::mainWindowSize);
    }

    std::unique_ptr<KelvraSupportView> view;
    int backs = 0;
    int diagnostics = 0;
};

TEST(KelvraSupportViewTest, AClickAnywhereInTheDiagnosticsRowOpensTheDiagnosticsOnce)
{
    Support screen;
    auto* row = child<KelvraHitAreaButton>(*screen.view, QStringLiteral("kelvra.support.diagnostics"));
    // The points below are set from the left edge, the middle and the right edge. The row has to
    // be wide for them to land on different parts of it.
    ASSERT_GT(row->width(), 300);
    const QPoint points[] = {
        QPoint(row->width() / 2, row->height() / 2), // the empty space between the title and the chevron
        QPoint(4, row->height() / 2),                // the bug
        QPoint(row->width() - 6, row->height() / 2), // the chevron
    };
    for (const QPoint& point : points) {
        // Comparing with the count before each tap catches a dead spot as well as a tap reported
        // twice, for instance by a piece inside the row and by the row itself.
        const int before = screen.diagnostics;
        test::tap(row, point);
        EXPECT_EQ(screen.diagnostics, before + 1) << point.x();
    }
    EXPECT_EQ(screen.backs, 0);
    // The row repeats the block's title.
    const QList<KelvraTextLabel*> titles = screen.view->findChildren<KelvraTextLabel*>();
    // Two labels are expected to carry the same text, the title of the block and the one in the
    // row. A count of one would mean that either has lost it.
    EXPECT_EQ(std::count_if(titles.begin(), titles.end(),
                            [](const KelvraTextLabel* label) { return label->text() == QStringLiteral("App diagnostics"); }),
              2);
}

TEST(KelvraSupportViewTest, TheMailLinkGoesToTheDesktopsMailHandler)
{
    test::UrlRecorder handler;
    // Qt calls the handler's slot by its name, "open", so renaming that slot breaks the test only
    // at run time. The handler is registered before the tap, and mailto links no longer leave the
    // process.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &handler, "open");
    Support screen;
    test::tap(child<QWidget>(*screen.view, QStringLiteral("kelvra.support.email")));
    // Taken off before the first assertion, because a failing ASSERT returns at once and Qt would
    // keep pointing at the destroyed local handler.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    // Must be an ASSERT: first() on an empty list is not allowed.
    ASSERT_EQ(handler.opened.size(), 1);
    // The whole URL is compared, so an added subject or any other query would fail too.
    EXPECT_EQ(handler.opened.first(), QUrl(QStringLiteral("mailto:") + KelvraLegalContent::defaultSupportEmail));
    auto* address = child<QWidget>(*screen.view, QStringLiteral("kelvra.support.email"))->findChild<KelvraTextLabel*>();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->text(), KelvraLegalContent::defaultSupportEmail);
    EXPECT_EQ(screen.diagnostics, 0);
}

TEST(KelvraSupportViewTest, AnAddressThatIsNotOneMailboxLeavesTheLinkOut)
{
    // The refused texts cover a plain phrase, attempts to add mail fields with ? and &, a doubled
    // @, a domain without a dot and a list of two addresses. One ordinary address shows that the
    // link does appear otherwise.
    const std::pair<const char*, bool> cases[] = {
        {"help@kelvra.example", true},
        {"not an address", false},
        {"help@kelvra.example?cc=all@example.com", false},
        {"help@kelvra.example&body=hello", false},
        {"help@@kelvra.example", false},
        {"help@kelvra", false},
        {"a@b.example,c@d.example", false},
    };
    for (const auto& [address, linked] : cases) {
        SCOPED_TRACE(address);
        // Stored before the screen is built, and each case builds a new screen, so that no case
        // sees the address of the one before.
        UserDefaults::standard().set(KelvraLegalContent::supportEmailKey, QString::fromUtf8(address));
        Support screen;
        EXPECT_EQ(screen.view->findChild<QWidget*>(QStringLiteral("kelvra.support.email")) != nullptr, linked);
        // The label of the contact block stays.
        const QList<KelvraTextLabel*> labels = screen.view->findChildren<KelvraTextLabel*>();
        // Checked for each case, so leaving the link out must not take the block's heading with
        // it.
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [](const KelvraTextLabel* label) { return label->text() == QStringLiteral("Support email"); }));
    }
    // The environment comes before the user default.
    qputenv("KELVRA_SUPPORT_EMAIL", "desk@kelvra.example");
    // The user default still holds the two addresses of the last case, so this answer can only
    // come from the environment.
    EXPECT_EQ(KelvraLegalContent::checkedSupportEmail(), QStringLiteral("desk@kelvra.example"));
    // Removed again because the environment belongs to the whole process and would override the
    // address in tests that run later.
    qunsetenv("KELVRA_SUPPORT_EMAIL");
}

TEST(KelvraSupportViewTest, BackOnlyCallsBack)
{
    Support screen;
    // The counterpart of the diagnostics test: there back must stay at zero, here diagnostics
    // must, so swapped callbacks are caught from both sides.
    test::press(*screen.view, QStringLiteral("kelvra.screen.back"));
    EXPECT_EQ(screen.backs, 1);
    EXPECT_EQ(screen.diagnostics, 0);
}

TEST(KelvraSupportViewTest, Pictures)
{
    // One language each for left-to-right, right-to-left and East Asian text. A new Support per
    // language keeps the strings and the direction from mixing.
    for (const KelvraLanguage language : {KelvraLanguage::en, KelvraLanguage::ar, KelvraLanguage::ja}) {
        SCOPED_TRACE(language.rawValue().toStdString());
        Support screen(language);
        const QImage picture = test::renderScreen(*screen.view, language, QStringLiteral("support"));
        EXPECT_EQ(picture.size(), test::mainWindowSize);
        test::expectShown(picture, *screen.view,
                          {QStringLiteral("kelvra.screen.back"), QStringLiteral("kelvra.support.intro"),
                           QStringLiteral("kelvra.support.diagnosticsDescription"), QStringLiteral("kelvra.support.diagnostics"),
                           QStringLiteral("kelvra.support.email")});
        test::expectTextsDrawn(picture, *screen.view);
    }
}

} // namespace
} // namespace kelvra

