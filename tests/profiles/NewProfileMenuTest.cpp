// The new-profile menu's routes: a JSON file to the form, a profile file to the import
// question, scanned links and streams, the import itself, and a profile created through the
// form becoming the selected one.

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/profiles/editors/NewProfileMenuView.h"
#include "ApplicationLibrary/profiles/editors/NewProfileMenuViewModel.h"
#include "ApplicationLibrary/profiles/editors/NewProfileView.h"
#include "ApplicationLibrary/profiles/editors/NewProfileViewModel.h"
#include "ApplicationLibrary/profiles/editors/ProfileFileDialog.h"
#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "Library/core/AtomicFile.h"
#include "Library/engine/ZovavuRemoteProfileImportLink.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "tests/profiles/ProfileEditorsSupport.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// Packs the given name and validConfiguration into the encoded bytes a profile file or scanned
// stream carries. The name travels inside the content, so tests can give the file itself a
// different name and see which of the two is used.
QByteArray profileFile(const QString& name)
{
    ZovavuProfileContent content;
    content.name = name;
    content.config = validConfiguration;
    return content.encode();
}

// The members depend on their order: the view takes environments by reference, and the spies
// connect to objects that must already exist. Destruction runs in reverse, so the spies go first.
// The destructor clears the chooser because it is static and would otherwise still answer with
// this test's path after the menu is gone.
struct Menu {
    ExtensionEnvironments environments;
    NewProfileMenuView view { environments };
    QSignalSpy dismissed { &view, &NewProfileMenuView::dismissRequested };
    QSignalSpy updates { &environments, &ExtensionEnvironments::profileUpdate };

    Menu() { view.show(); }
    ~Menu() { ProfileFileDialog::setChooser({}); }
    // Stands in for the user picking a file: the chooser answers at once with the path, then the
    // click runs the menu's normal route. The path is captured by value because the stored chooser
    // outlives this call.
    void choose(const QString& path)
    {
        ProfileFileDialog::setChooser([path](QWidget*, const QStringList&) { return std::optional<QUrl>(QUrl::fromLocalFile(path)); });
        view.entry(QStringLiteral("newProfileMenu.importFromFile"))->click();
    }
    QMessageBox* box() const { return view.alertPresenter()->box(); }
    // Waits first, because the box follows an asynchronous file read. The name must be the object
    // name of a push button inside the box. A failed ASSERT leaves only this helper, so the
    // calling test carries on after it.
    void press(const char* name)
    {
        ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
        box()->findChild<QPushButton*>(QLatin1String(name))->click();
    }
};

TEST(NewProfileMenuTest, AJsonFileOpensTheFormUnread)
{
    Menu menu;
    EXPECT_FALSE(menu.view.entry(QStringLiteral("newProfileMenu.scanQRCode"))->isEnabled()) << "no scanner yet";
    // Nothing writes this file, so the form can open only if the menu leaves the content alone.
    // The suffix is recognised in capitals, and only the last one is cut: "Work.Profile.JSON"
    // gives the name "Work.Profile".
    menu.choose(home() + QStringLiteral("/Work.Profile.JSON"));
    ASSERT_NE(menu.view.form(), nullptr);
    EXPECT_EQ(menu.view.form()->viewModel()->profileName(), QStringLiteral("Work.Profile"));
    EXPECT_TRUE(menu.view.form()->viewModel()->fileImport());
    EXPECT_EQ(menu.box(), nullptr);
}

TEST(NewProfileMenuTest, AProfileFileAsksByTheNameInsideAndCancelImportsNothing)
{
    Menu menu;
    const QString file = home() + QStringLiteral("/outside.bpf");
    // The file is called "outside" and the profile "Inside & #1", so the question below can take
    // its name only from the content. The "&" must also reach the text as it is, though Qt widgets
    // often treat it as a shortcut marker.
    AtomicFile::write(file, profileFile(QStringLiteral("Inside & #1")));
    menu.choose(file);
    ASSERT_TRUE(waitUntil([&] { return menu.box() != nullptr; }));
    EXPECT_EQ(menu.box()->text(), QStringLiteral("Import Profile"));
    EXPECT_EQ(menu.box()->informativeText(), QStringLiteral("Are you sure to import profile Inside & #1?"));
    menu.press("alert.secondary");
    // There is no event to wait for when nothing should happen, so pending work is drained before
    // the three checks for absence.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(await(ProfileManager::list()).isEmpty());
    EXPECT_EQ(menu.dismissed.count(), 0);
    EXPECT_EQ(menu.updates.count(), 0);
}

TEST(NewProfileMenuTest, AConfirmedImportAnnouncesOnceClosesAndKeepsTheSelection)
{
    Menu menu;
    // The id 77 belongs to no profile made here, so any change of selection by the import would
    // show. Creating a profile through the form does change it, as a later test checks.
    SharedPreferences::selectedProfileID.set(77);
    const QString file = home() + QStringLiteral("/shared.bpf");
    AtomicFile::write(file, profileFile(QStringLiteral("Shared")));
    menu.choose(file);
    menu.press("alert.primary");
    ASSERT_TRUE(waitUntil([&] { return menu.dismissed.count() == 1; }));
    EXPECT_EQ(menu.updates.count(), 1);
    const QList<Profile> profiles = await(ProfileManager::list());
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles.first().name, QStringLiteral("Shared"));
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), 77);
}

TEST(NewProfileMenuTest, UnreadableFilesGiveTheReadAlert)
{
    Menu menu;
    const QString broken = home() + QStringLiteral("/broken.bpf");
    // The hex escape ends at "g", which is not a hex digit, so the file holds "KVPF", one byte of
    // value 9 and the word "garbage".
    AtomicFile::write(broken, QByteArray("KVPF\x09garbage"));
    menu.choose(broken);
    ASSERT_TRUE(waitUntil([&] { return menu.box() != nullptr; }));
    EXPECT_EQ(menu.box()->text(), QStringLiteral("Failed to read imported profile file"));
    // The first box has to be closed, or the next wait would be met at once by this one and the
    // check would read its text.
    menu.press("alert.ok");

    menu.choose(home() + QStringLiteral("/absent.bpf"));
    ASSERT_TRUE(waitUntil([&] { return menu.box() != nullptr; }));
    EXPECT_EQ(menu.box()->informativeText(), QStringLiteral("Missing access to selected file"));
}

TEST(NewProfileMenuTest, ScannedResults)
{
    {
        Menu menu;
        // The result goes straight to the model, since the menu's scan entry is disabled. The form
        // is expected as soon as the call returns, with no wait between.
        menu.view.model()->handleScanResult(QRScanResult::qrCode(
            ZovavuBuildRemoteProfileImportLink(QStringLiteral("Office"), QStringLiteral("https://example.test/office.json"))));
        ASSERT_NE(menu.view.form(), nullptr);
        EXPECT_TRUE(menu.view.form()->viewModel()->isImport());
        EXPECT_EQ(menu.view.form()->viewModel()->remotePath(), QStringLiteral("https://example.test/office.json"));
        EXPECT_EQ(menu.box(), nullptr) << "a link opens the form without a question";
    }
    const struct {
        const char* name;
        QRScanResult result;
        QString title;
        QString message;
    } cases[] = {
        { "other text", QRScanResult::qrCode(QStringLiteral("hello")), QStringLiteral("Error"),
            QStringLiteral("The QR code does not contain a valid profile import link.") },
        { "broken link", QRScanResult::qrCode(QStringLiteral("kelvra://import-remote-profile?url=file%3A%2F%2F%2Fetc")),
            QStringLiteral("Failed to parse QR code profile link"), QString() },
        { "three parts", QRScanResult::qrsData(BinaryMeta::packParts({ "{}", "a", "b" })),
            QStringLiteral("Failed to decode QRS profile data"), QString() },
        { "not a profile", QRScanResult::qrsData(BinaryMeta::appendFileHeaderMeta("nope", QStringLiteral("x.bpf"), std::nullopt)),
            QStringLiteral("Failed to decode QRS profile data"), QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Menu menu;
        menu.view.model()->handleScanResult(c.result);
        // The alert is read from the model without waiting, so handleScanResult must have set it
        // before it returns. The box on screen is not looked at here.
        ASSERT_TRUE(menu.view.model()->alert().has_value());
        EXPECT_EQ(menu.view.model()->alert()->title, c.title);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(menu.view.model()->alert()->message, c.message);
        }
        EXPECT_EQ(menu.view.form(), nullptr);
    }
    Menu stream;
    // The header says "header name.bpf" and the content says "Streamed". The question must use the
    // name from the content, just as it does for a chosen file.
    stream.view.model()->handleScanResult(QRScanResult::qrsData(
        BinaryMeta::appendFileHeaderMeta(profileFile(QStringLiteral("Streamed")), QStringLiteral("header name.bpf"), std::nullopt)));
    ASSERT_TRUE(stream.view.model()->alert().has_value());
    EXPECT_EQ(stream.view.model()->alert()->message, QStringLiteral("Are you sure to import profile Streamed?"));
}

TEST(NewProfileMenuTest, AProfileCreatedThroughTheFormIsSelectedAndTheMenuCloses)
{
    Menu menu;
    menu.view.entry(QStringLiteral("newProfileMenu.createManually"))->click();
    NewProfileView* form = menu.view.form();
    ASSERT_NE(form, nullptr);
    typeInto(child<QLineEdit>(form, QStringLiteral("newProfile.name")), QStringLiteral("Manual"));
    click(form->createButton());
    ASSERT_TRUE(waitUntil([&] { return menu.dismissed.count() == 1; }));
    const QList<Profile> profiles = await(ProfileManager::list());
    ASSERT_EQ(profiles.size(), 1);
    // By the time the menu asks to close, the new profile is stored and selected. The id is
    // optional in the record and is set once the store has handed the profile out.
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), *profiles.first().id);
    // The announcement gets a wait of its own, so this test does not fix whether it comes before
    // or after the request to close.
    ASSERT_TRUE(waitUntil([&] { return menu.updates.count() == 1; }));
}

TEST(NewProfileMenuTest, AFailedImportIsTheAlertAndClosesNothing)
{
    ExtensionEnvironments environments;
    NewProfileMenuViewModel model(environments);
    QSignalSpy dismissed(&model, &NewProfileMenuViewModel::dismissRequested);
    QSignalSpy updates(&environments, &ExtensionEnvironments::profileUpdate);
    ZovavuProfileContent content;
    content.name = QStringLiteral("Broken");
    content.config = QStringLiteral("{\"outbounds\": [{\"type\": \"no-such-type\"}]}");
    // The await returns normally although the outbound type is unknown: importContent reports the
    // failure through the model's alert and lets no exception out.
    await(model.importContent(content));
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_EQ(model.alert()->title, QStringLiteral("Failed to import profile"));
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_EQ(updates.count(), 0);
    EXPECT_TRUE(await(ProfileManager::list()).isEmpty());
}

TEST(NewProfileMenuTest, AFileReadEndingAfterTheMenuClosedAsksNothingAndALateImportIsStillAnnounced)
{
    ExtensionEnvironments environments;
    QSignalSpy updates(&environments, &ExtensionEnvironments::profileUpdate);
    const QString file = home() + QStringLiteral("/late.bpf");
    AtomicFile::write(file, profileFile(QStringLiteral("Late")));
    auto* reading = new NewProfileMenuViewModel(environments);
    // A QCoro task starts running when it is called, so the read is already under way when the
    // model is deleted on the next line. The rest of the coroutine must finish without touching
    // the deleted object.
    QCoro::Task<void> read = reading->handleChosenFile(QUrl::fromLocalFile(file));
    delete reading;
    const auto readScribble = scribbleOver<NewProfileMenuViewModel>();
    await(std::move(read));

    auto* importing = new NewProfileMenuViewModel(environments);
    ZovavuProfileContent content;
    content.name = QStringLiteral("Late");
    content.config = validConfiguration;
    QCoro::Task<void> import = importing->importContent(content);
    delete importing;
    const auto importScribble = scribbleOver<NewProfileMenuViewModel>();
    await(std::move(import));
    EXPECT_EQ(await(ProfileManager::list()).size(), 1) << "only the import makes a profile";
    // The spy watches environments, which outlives both models. One signal shows that the import
    // still announces itself after its model is gone, and that the abandoned read announced
    // nothing.
    EXPECT_EQ(updates.count(), 1);
}

} // namespace
} // namespace kelvra::test
