// The menu drawer and the sheets behind it, driven through object names: the rows and what
// each opens, the version line and the update link, the devices title per language, the
// ways a sheet closes, and the pictures of the drawer and of every pictogram.

#include "tests/home/HomeTestSupport.h"

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/foundation/KelvraMenuActionRow.h"
#include "ApplicationLibrary/foundation/KelvraSizedSheet.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/home/KelvraAppUpdateStore.h"
#include "ApplicationLibrary/home/KelvraHomeSheetScreens.h"
#include "ApplicationLibrary/home/KelvraHomeSheets.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/home/KelvraMenuDrawerOverlay.h"
#include "ApplicationLibrary/home/KelvraMenuItemIcon.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"
#include "Library/core/Variant.h"
#include "Library/storage/UserDefaults.h"
#include "tests/support/ScriptedTunnelControl.h"

#include <QApplication>
#include <QMetaEnum>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using namespace kelvra::test;

// Drives the menu in two ways: through a whole home view over the scripted door, where a click on
// a row travels to a navigation flag and from there to a dialog, and through a drawer overlay
// built on its own for the version line, the update link and the pictures. Flag and dialog are
// checked as a pair: presenting a sheet makes its dialog, closing it clears both. The update tests
// share one listing in the standard UserDefaults, written before the store that is to know it is
// built. The pictograms are drawn straight into images, without a view. The order of the ids below
// counts: it is the order of the rows from top to bottom.
const QStringList kRowIds { "account", "devices", "region", "appFilter", "macAppFilter", "privacy", "support", "about", "language" };

// Searches the whole view, not just the drawer, and gives null when no widget has that name. The
// prefix is shared with widgets that are not rows, such as "kelvra.menu.open" in the top bar, so
// pass an id from the list above.
KelvraHitAreaButton* menuRow(KelvraHomeView& view, const QString& id)
{
    return view.findChild<KelvraHitAreaButton*>(QStringLiteral("kelvra.menu.") + id);
}

// Opens the drawer as a user would, by the top bar's button, and turns the event loop once so that
// queued work is done before the caller looks at the drawer.
void openMenu(ScriptedHomeView& home)
{
    QTest::mouseClick(home.find<QWidget>(QStringLiteral("kelvra.menu.open")), Qt::LeftButton);
    QApplication::processEvents();
}

// A store that knows a newer version, with no lookup of its own.
KelvraAppUpdateStore::Environment knowingEnvironment()
{
    // Country and application id are the same as in the remembered listing below, and the running
    // version 1.0 lies under its 9.0. Change them in both places together. The uptime is a
    // constant, so nothing here depends on how long the process has run.
    return KelvraAppUpdateStore::Environment { .applicationId = QStringLiteral("com.holvrenta.kelvra"),
        .runningVersion = QStringLiteral("1.0"),
        .country = QStringLiteral("de"),
        .pageHost = QStringLiteral("store.example"),
        .uptime = [] { return 0ms; } };
}

// Writes the listing as JSON text under the store's own cache key. Its callers do this before they
// construct the store, and nothing here removes the entry afterwards.
void rememberNewerListing()
{
    const KelvraAppUpdateStore::Cached cached { QStringLiteral("de"),
        { QStringLiteral("com.holvrenta.kelvra"), QStringLiteral("9.0"), QStringLiteral("https://store.example/app/kelvra"), std::nullopt } };
    UserDefaults::standard().set(KelvraAppUpdateStore::cacheKey, QString::fromStdString(cached.toJson().dump()));
}

TEST(MenuDrawer, EachRowClosesTheDrawerAndOpensItsSheetAtItsSize)
{
    ScriptedHomeView home;
    ASSERT_TRUE(home.settled());
    KelvraHomeView& view = *home.view;
    // Row ids double as enumerator names, which lets the loop get from a row to its sheet without
    // a second table.
    const QMetaEnum sheets = QMetaEnum::fromType<KelvraHomeSheet>();
    for (const QString& id : kRowIds) {
        SCOPED_TRACE(id.toStdString());
        openMenu(home);
        // Stops the test here if there is no drawer, as the next lines reach through the pointer.
        ASSERT_TRUE(view.menuDrawer());
        EXPECT_TRUE(home.model().navigation().showMenu());
        EXPECT_EQ(view.menuDrawer()->geometry(), view.rect()) << "the drawer covers the whole home";
        QStringList shown;
        for (const KelvraMenuActionRow* row : view.menuDrawer()->rows()) {
            // Cuts off the 12 characters of the prefix: "kelvra.menu.account" becomes "account".
            shown << row->objectName().mid(QStringLiteral("kelvra.menu.").size());
        }
        // Comparing whole lists catches a missing or extra row as well as a changed order.
        EXPECT_EQ(shown, kRowIds);

        QTest::mouseClick(menuRow(view, id), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(home.model().navigation().showMenu());
        // For "appFilter" this gives KelvraHomeSheet::appFilter. A name the enum lacks would give
        // -1, so a new row needs an enumerator spelled exactly like its id. The temporary byte
        // array lives until the end of the full expression, long enough for the lookup.
        const KelvraHomeSheet sheet = KelvraHomeSheet(sheets.keyToValue(id == QLatin1String("language") ? "language" : id.toLatin1().constData()));
        EXPECT_TRUE(home.model().navigation().isPresented(sheet));
        QDialog* dialog = view.sheets().dialog(sheet);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        if (sheet == KelvraHomeSheet::language) {
            EXPECT_NE(dialog->size(), KelvraSizedSheet::sheetSize) << "the language picker keeps its own size";
        } else {
            EXPECT_EQ(dialog->size(), KelvraSizedSheet::sheetSize);
            // The cast gives null for a dialog of another class, so this also checks that the
            // sheet is a KelvraSizedSheet before its content is read.
            auto* sized = qobject_cast<KelvraSizedSheet*>(dialog);
            ASSERT_TRUE(sized);
            EXPECT_EQ(sized->content()->geometry(), sized->rect()) << "the screen fills its sheet";
        }
        // Escape closes the sheet and clears its flag, nothing more.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(home.model().navigation().isPresented(sheet));
        // The dialog must be gone as well as the flag, so that the next round starts with no sheet
        // open over the menu button.
        EXPECT_FALSE(view.sheets().dialog(sheet));
    }

    // The other way out of the drawer: its close button, with no row chosen.
    openMenu(home);
    QTest::mouseClick(view.menuDrawer()->closeButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(home.model().navigation().showMenu());
    EXPECT_FALSE(view.menuDrawer());
}

TEST(MenuDrawer, VersionLineAndTheUpdateLinkOnlyWhileAnUpdateIsKnown)
{
    // An empty environment stands for a store that knows of no update. It is declared before the
    // overlay, so it is destroyed after it.
    KelvraAppUpdateStore unaware(KelvraAppUpdateStore::Environment {});
    KelvraMenuDrawerOverlay plain(KelvraStringCatalog::strings(KelvraLanguage::en), KelvraLanguage::en, unaware, {});
    plain.resize(1280, 800);
    plain.show();
    EXPECT_EQ(plain.version()->text(), QStringLiteral("v") + KelvraUiConfig::version());
    // A child widget counts as visible only once its window is shown. Without the show() above,
    // this check would pass whatever the link's own state was.
    EXPECT_FALSE(plain.updateLink()->isVisible());

    rememberNewerListing();
    KelvraAppUpdateStore aware(knowingEnvironment());
    // Collects the addresses the link hands to the callback, so that the click can be checked
    // without a browser. It is declared ahead of the drawer because the callback holds a reference
    // to it.
    QList<QUrl> opened;
    KelvraMenuDrawerOverlay drawer(KelvraStringCatalog::strings(KelvraLanguage::en), KelvraLanguage::en, aware, {},
        [&opened](const QUrl& url) { opened << url; });
    drawer.resize(1280, 800);
    drawer.show();
    QApplication::processEvents();
    KelvraHitAreaButton* link = drawer.findChild<KelvraHitAreaButton*>(QStringLiteral("kelvra.menu.update"));
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isVisible());
    QTest::mouseClick(link, Qt::LeftButton);
    // Equality of the lists means exactly one call, with the address from the remembered listing.
    EXPECT_EQ(opened, QList { QUrl(QStringLiteral("https://store.example/app/kelvra")) });
}

TEST(MenuDrawer, TheDevicesRowFollowsTheInterfaceLanguage)
{
    // Russian and both Chinese variants have their own word, the two Chinese ones the same; the
    // other languages listed expect the English one, even Japanese and Spanish.
    const QList<std::pair<KelvraLanguage, QString>> cases {
        { KelvraLanguage::ru, QStringLiteral("Устройства") },
        { KelvraLanguage::zh, QStringLiteral("设备") },
        { KelvraLanguage::zhHant, QStringLiteral("设备") },
        { KelvraLanguage::en, QStringLiteral("Devices") },
        { KelvraLanguage::ja, QStringLiteral("Devices") },
        { KelvraLanguage::es, QStringLiteral("Devices") },
    };
    for (const auto& [language, title] : cases) {
        SCOPED_TRACE(language.rawValue().toStdString());
        // The last argument says whether the system service is there. With true the list has the
        // nine rows of kRowIds, and devices is at index 1; with false, further down, one row drops
        // out and eight remain.
        const auto items = KelvraMenuDrawerOverlay::items(KelvraStringCatalog::strings(language), language, {}, true);
        EXPECT_EQ(items[1].id, QStringLiteral("devices"));
        EXPECT_EQ(items[1].title, title);
    }
    EXPECT_EQ(KelvraMenuDrawerOverlay::items(KelvraStringCatalog::strings(KelvraLanguage::en), KelvraLanguage::en, {}, false).size(), 8)
        << "without the system service the per-application row is left out";
}

TEST(HomeSheets, BackActionsChainsAndTheRegionPickersReload)
{
    ScriptedHomeView home;
    ASSERT_TRUE(home.settled());
    KelvraHomeViewModel& model = home.model();
    KelvraHomeSheets& sheets = home.view->sheets();

    // The region picker's back action reloads the tunnel host's profile; Escape does not.
    model.navigation().setPresented(KelvraHomeSheet::region, true);
    // Start-up may already have reloaded the profile, so the test compares against this count and
    // not against zero.
    const qsizetype reloadsBefore = home.door().calls().count(QStringLiteral("reload"));
    QTest::keyClick(sheets.dialog(KelvraHomeSheet::region), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(home.door().calls().count(QStringLiteral("reload")), reloadsBefore);
    model.navigation().setPresented(KelvraHomeSheet::region, true);
    // The dialog is used straight after its flag is set, without turning the event loop, so
    // presenting has to build it synchronously. The reload itself may come later, which is why the
    // next line waits for it.
    QTest::mouseClick(sheets.dialog(KelvraHomeSheet::region)->findChild<QWidget*>(QStringLiteral("kelvra.region.back")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return home.door().calls().count(QStringLiteral("reload")) == reloadsBefore + 1; }));
    EXPECT_FALSE(model.navigation().isPresented(KelvraHomeSheet::region));

    // Support's diagnostics row and about's licences replace their sheet.
    model.navigation().setPresented(KelvraHomeSheet::support, true);
    model.navigation().openDiagnosticsFromSupport();
    QApplication::processEvents();
    EXPECT_FALSE(sheets.dialog(KelvraHomeSheet::support));
    EXPECT_TRUE(sheets.dialog(KelvraHomeSheet::diagnostics));
    model.navigation().setPresented(KelvraHomeSheet::diagnostics, false);
    model.navigation().setPresented(KelvraHomeSheet::about, true);
    model.navigation().openLicensesFromAbout();
    QApplication::processEvents();
    EXPECT_FALSE(sheets.dialog(KelvraHomeSheet::about));
    EXPECT_TRUE(sheets.dialog(KelvraHomeSheet::licenses));
    model.navigation().setPresented(KelvraHomeSheet::licenses, false);

    // Devices → sign-in → signed in ends on devices; an abandoned one leaves account alone.
    model.navigation().setPresented(KelvraHomeSheet::devices, true);
    model.navigation().requestSignInFromDevices();
    // Signing in closes the sign-in sheet and returns to the sheet that asked for it, here
    // devices.
    model.navigation().handleSignedIn();
    QApplication::processEvents();
    EXPECT_TRUE(sheets.dialog(KelvraHomeSheet::devices));
    EXPECT_FALSE(sheets.dialog(KelvraHomeSheet::auth));
    model.navigation().requestSignInFromDevices();
    // Leaves the sign-in that devices asked for unfinished. The following one is asked for by
    // account, so completing it must end on account; if the earlier request still counted, the
    // devices sheet would come up and the last check would fail.
    QTest::keyClick(sheets.dialog(KelvraHomeSheet::auth), Qt::Key_Escape);
    model.navigation().setPresented(KelvraHomeSheet::account, true);
    model.navigation().requestSignInFromAccount();
    model.navigation().handleSignedIn();
    QApplication::processEvents();
    EXPECT_TRUE(sheets.dialog(KelvraHomeSheet::account));
    EXPECT_FALSE(sheets.dialog(KelvraHomeSheet::devices));
}

TEST(HomeSheets, AScreenOfAnotherAreaComesFromItsBuilder)
{
    // Declared before the home, so the counter outlives the view whose builder refers to it.
    int built = 0;
    ScriptedHomeView home(false, [&built](KelvraHomeEnvironment& environment) {
        environment.sheetBuilders.insert(KelvraHomeSheet::about, [&built](KelvraHomeViewModel& model) {
            ++built;
            // Made without a parent. The check below finds it inside the dialog, and by Qt's
            // parent rule the dialog then deletes it.
            auto* screen = new QWidget;
            screen->setObjectName(QStringLiteral("about.screen"));
            EXPECT_EQ(model.language(), KelvraLanguage::current());
            return screen;
        });
    });
    home.model().navigation().setPresented(KelvraHomeSheet::about, true);
    QDialog* dialog = home.view->sheets().dialog(KelvraHomeSheet::about);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("about.screen")));
    // One presentation builds one screen; asking for the dialog afterwards must not build another.
    EXPECT_EQ(built, 1);
}

TEST(HomeSheets, TheProgramsScreensOpenInTheirSheetsAndLeadBackIntoTheHome)
{
    ScriptedHomeView home(false, [](KelvraHomeEnvironment& environment) {
        // Replaces the whole table of builders, so the two removals have to come after it.
        environment.sheetBuilders = KelvraHomeSheetScreens::standard();
        // The routing screens work on the shared per-application store and system calls;
        // their own tests drive them.
        environment.sheetBuilders.remove(KelvraHomeSheet::appFilter);
        environment.sheetBuilders.remove(KelvraHomeSheet::macAppFilter);
    });
    KelvraHomeViewModel& model = home.model();
    KelvraHomeSheets& sheets = home.view->sheets();
    // Gives null both when the sheet has no dialog and when the dialog lacks the screen, so it can
    // be polled while one sheet gives way to another.
    const auto screenIn = [&](KelvraHomeSheet sheet, const char* name) -> QWidget* {
        QDialog* dialog = sheets.dialog(sheet);
        return dialog ? dialog->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    const struct {
        KelvraHomeSheet sheet;
        const char* screen;
    } rows[] = { { KelvraHomeSheet::account, "kelvra.account" }, { KelvraHomeSheet::devices, "kelvra.devices" },
        { KelvraHomeSheet::auth, "kelvra.auth" }, { KelvraHomeSheet::support, "kelvra.support" },
        { KelvraHomeSheet::diagnostics, "kelvra.diagnostics" }, { KelvraHomeSheet::about, "kelvra.about" },
        { KelvraHomeSheet::privacy, "kelvra.privacy" }, { KelvraHomeSheet::licenses, "kelvra.licenses" } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.screen);
        model.navigation().setPresented(row.sheet, true);
        QWidget* screen = screenIn(row.sheet, row.screen);
        ASSERT_TRUE(screen);
        // Leaves through the screen's own back button and not with Escape, which shows that the
        // screen's back action reaches the home's navigation.
        QTest::mouseClick(screen->findChild<KelvraScreenTopBar*>()->backButton(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(model.navigation().isPresented(row.sheet));
    }

    // The follow-on taps replace their sheet with the next screen.
    const struct {
        KelvraHomeSheet from;
        const char* button;
        KelvraHomeSheet to;
        const char* screen;
    } chains[] = { { KelvraHomeSheet::support, "kelvra.support.diagnostics", KelvraHomeSheet::diagnostics, "kelvra.diagnostics" },
        { KelvraHomeSheet::about, "kelvra.about.licenses", KelvraHomeSheet::licenses, "kelvra.licenses" },
        { KelvraHomeSheet::account, "kelvra.account.signIn", KelvraHomeSheet::auth, "kelvra.auth" } };
    for (const auto& chain : chains) {
        SCOPED_TRACE(chain.button);
        model.navigation().setPresented(chain.from, true);
        QDialog* dialog = sheets.dialog(chain.from);
        ASSERT_TRUE(dialog);
        auto* button = dialog->findChild<QAbstractButton*>(QString::fromLatin1(chain.button));
        ASSERT_TRUE(button);
        // click() needs no mouse position, so a button scrolled out of sight in its sheet is
        // reached too. A disabled button would ignore it, and the wait below would then fail.
        button->click();
        ASSERT_TRUE(waitUntil([&] { return screenIn(chain.to, chain.screen) != nullptr; }));
        EXPECT_FALSE(model.navigation().isPresented(chain.from));
        // Clears the sheet the chain ended on, so that the next chain starts from the bare home.
        model.navigation().setPresented(chain.to, false);
    }
}

// The parameter is a language's raw value. It also becomes the end of the test's name and of the
// picture's file name, so it must be made of characters fit for both.
class DrawerPictures : public ::testing::TestWithParam<const char*> { };

TEST_P(DrawerPictures, WithAndWithoutTheUpdateLink)
{
    const QByteArray name = GetParam();
    // The optional is dereferenced unchecked: a parameter added below has to be a raw value that
    // KelvraLanguage knows.
    const KelvraLanguage language = *KelvraLanguage::fromRawValue(QString::fromLatin1(name));
    UserDefaults::standard().set(QStringLiteral("kelvra_locale.language"), language.rawValue());
    const Qt::LayoutDirection layout = direction(language);
    // The plain drawer comes first, because the listing stays in the defaults once it has been
    // written.
    for (const bool update : { false, true }) {
        if (update) {
            rememberNewerListing();
        }
        KelvraAppUpdateStore store(update ? knowingEnvironment() : KelvraAppUpdateStore::Environment {});
        KelvraMenuDrawerOverlay drawer(KelvraStringCatalog::strings(language), language, store, {});
        drawer.setLayoutDirection(layout);
        // Has to be set before show(): the drawer then counts as visible and is laid out, but no
        // window appears on the screen.
        drawer.setAttribute(Qt::WA_DontShowOnScreen);
        drawer.resize(1280, 800);
        drawer.show();
        QApplication::processEvents();
        EXPECT_EQ(drawer.updateLink()->isVisible(), update);
        QImage image(drawer.size(), QImage::Format_ARGB32);
        drawer.render(&image);
        // For "en" the two passes write home-drawer-en and home-drawer-update-en, so neither
        // overwrites the other.
        saveHomePng(image, QStringLiteral("home-drawer%1-%2").arg(update ? QStringLiteral("-update") : QString(), QString::fromLatin1(name)));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DrawerPictures, ::testing::Values("en", "ar", "ja"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(MenuItemIcon, EveryPictogramKeepsItsProportionsInAnyCanvas)
{
    const QMetaEnum kinds = QMetaEnum::fromType<KelvraMenuGlyphKind>();
    // One strip with a cell of 96 × 96 for each enumerator; a kind added to the enum widens it by
    // itself.
    QImage sheet(kinds.keyCount() * 96, 96, QImage::Format_ARGB32);
    sheet.fill(QColor(0x15, 0x19, 0x1c));
    QPainter painter(&sheet);
    for (int index = 0; index < kinds.keyCount(); ++index) {
        const auto kind = KelvraMenuGlyphKind(kinds.value(index));
        // Saving and restoring keeps the shifts from adding up: the third glyph is moved by 192
        // from the left edge, not by 0 + 96 + 192.
        painter.save();
        painter.translate(index * 96, 0);
        KelvraMenuItemIcon::draw(painter, kind, Qt::white, QSizeF(96, 96));
        painter.restore();

        // A 23 × 40 canvas draws the glyph of a 23 × 23 one: the unit follows the shorter side.
        QImage square(23, 23, QImage::Format_ARGB32);
        QImage tall(23, 40, QImage::Format_ARGB32);
        for (QImage* image : { &square, &tall }) {
            image->fill(Qt::transparent);
            // The painter ends with each turn of the loop, so both images are finished before they
            // are compared.
            QPainter canvas(image);
            KelvraMenuItemIcon::draw(canvas, kind, Qt::white, QSizeF(image->size()));
        }
        // Takes the top 23 rows of the tall image. Equality shows that the glyph neither grows
        // with the height nor moves down to the middle of the canvas.
        EXPECT_EQ(tall.copy(0, 0, 23, 23), square) << kinds.key(index);
        // Two blank images would be equal as well, so the glyph must also leave at least one pixel
        // that is more than half opaque; the faint edge of a smoothed line is not enough.
        bool inked = false;
        for (int y = 0; y < square.height() && !inked; ++y) {
            for (int x = 0; x < square.width() && !inked; ++x) {
                inked = qAlpha(square.pixel(x, y)) > 128;
            }
        }
        EXPECT_TRUE(inked) << kinds.key(index);
    }
    // Ends the painting by hand, as the painter would otherwise still be active on the image while
    // it is being saved.
    painter.end();
    saveHomePng(sheet, QStringLiteral("home-menu-pictograms"));
}

} // namespace
} // namespace kelvra
