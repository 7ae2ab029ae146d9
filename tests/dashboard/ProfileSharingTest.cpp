// Sharing and saving a profile from the card and from a picker row: the actions offered,
// the saved files and their safe names, the share menu per request, the animated QR stream
// read back frame by frame, and the remote URL's QR code read back.

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/dashboard/ProfileCard.h"
#include "ApplicationLibrary/dashboard/ProfileCardViewModel.h"
#include "ApplicationLibrary/dashboard/ProfileExporter.h"
#include "ApplicationLibrary/dashboard/ProfilePickerRow.h"
#include "ApplicationLibrary/dashboard/ProfileQRCodePopover.h"
#include "ApplicationLibrary/dashboard/ProfileQRSShareView.h"
#include "ApplicationLibrary/dashboard/ProfileSharePresenter.h"
#include "ApplicationLibrary/dashboard/ProfileShareState.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/foundation/ShareMenu.h"
#include "ApplicationLibrary/qr/BinaryMeta.h"
#include "ApplicationLibrary/qr/EncodedBlock.h"
#include "ApplicationLibrary/qr/LubyTransformDecoder.h"
#include "ApplicationLibrary/qr/QRCodeContentView.h"
#include "ApplicationLibrary/qrscanner/QRCodeDetector.h"
#include "ApplicationLibrary/qr/QRCodeView.h"
#include "ApplicationLibrary/qr/QRSDisplayView.h"
#include "ApplicationLibrary/qr/QRSSheet.h"
#include "Library/engine/ZovavuRemoteProfileImportLink.h"
#include "Library/storage/ProfileManager.h"
#include "tests/dashboard/ProfileTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

// Drives the real card against stored profiles, with only the save dialog replaced. A test stores
// its profiles first and then calls open(), since the owner made there loads its list from the
// store at construction.
class ProfileSharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDashboardState();
        // Takes the place of the save dialog: it records the offered document and answers with a
        // path inside the temporary folder, so the default name decides where the file lands. The
        // lambda captures this, so it must not stay installed beyond the test.
        ProfileExporter::setChooser([this](QWidget*, const ProfileAnyExportDocument& document) -> std::optional<QString> {
            offered.append(document);
            return folder.filePath(document.defaultFileName);
        });
    }
    // Drops the lambda that points at this fixture object, which googletest destroys after each
    // test.
    void TearDown() override { ProfileExporter::setChooser({}); }

    // Builds a fresh owner with `selection` chosen and shows a card bound to it. The owner is kept
    // as a member because the card goes on using the dashboard's bindings after this returns.
    ProfileCard* open(qint64 selection)
    {
        owner = std::make_unique<ProfileOwner>(fixture.environments);
        owner->dashboard->setSelectedProfileID(selection);
        auto* card = new ProfileCard(fixture.environments, owner->dashboard->profileListBinding(), owner->dashboard->selectedProfileIDBinding({}));
        fixture.host(card, QSize(520, 320));
        return card;
    }

    // Finds an action by the last part of its object name, so "saveFile" matches
    // "dashboard.share.saveFile" whatever text is shown. A miss is recorded with ADD_FAILURE
    // because the ASSERT macros only work in functions returning void.
    QAction* action(QMenu* menu, const QString& name)
    {
        for (QAction* item : menu->actions()) {
            if (item->objectName() == QStringLiteral("dashboard.share.") + name) {
                return item;
            }
        }
        ADD_FAILURE() << "no action " << name.toStdString();
        return nullptr;
    }

    // A file that can't be opened reads as an empty array, the same as an empty file, so callers
    // wait for the file to exist before they compare its bytes.
    QByteArray fileBytes(const QString& name)
    {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    DashboardFixture fixture;
    // Declared after `fixture` so that it is destroyed before it: its dashboard was given a
    // pointer to the fixture's environments.
    std::unique_ptr<ProfileOwner> owner;
    QTemporaryDir folder;
    // Every document handed to the chooser, oldest first; last() is the one from the latest save.
    QList<ProfileAnyExportDocument> offered;
};

// Reads codes from the widget's rendered pixels instead of its data, so a code drawn too small or
// clipped would fail here. Pending events are handled first so that the picture shows the current
// state.
QStringList decodeQR(QWidget* widget)
{
    QApplication::processEvents();
    return QRCodeDetector::detect(widget->grab().toImage());
}

} // namespace

TEST_F(ProfileSharingTest, aRemoteProfileOffersSixActionsWithTheQRCodeFifth)
{
    ProfileCard* card = open(storeRemoteProfile(QStringLiteral("home"), QStringLiteral("https://profiles.example/home.json")));
    EXPECT_EQ(actionNames(card->shareMenu()),
        (QStringList { "dashboard.share.saveFile", "dashboard.share.shareFile", "dashboard.share.saveContentJSON",
            "dashboard.share.shareContentJSONFile", "dashboard.share.shareURLAsQRCode", "dashboard.share.shareAsQRSCode" }));
    // Index 4 is the fifth action, counted from zero; its shown text is compared with the standard
    // word as well as its object name above.
    EXPECT_EQ(card->shareMenu()->actions().at(4)->text(), DashboardWords::standard(DashboardWords::shareURLAsQRCode));
}

TEST_F(ProfileSharingTest, savingOffersTheNamedFilesAndWritesThem)
{
    const qint64 id = storeProfile(QStringLiteral("home"));
    ProfileCard* card = open(id);
    // Read straight from the store as the reference: both saved files are compared with what this
    // copy encodes or reads.
    const Profile profile = *ProfileManager::blocking::get(id);

    action(card->shareMenu(), QStringLiteral("saveFile"))->trigger();
    // The file appears some time after the trigger, so the test waits for it; ASSERT stops here
    // because offered.last() needs at least one entry.
    ASSERT_TRUE(settle([&] { return QFile::exists(folder.filePath(QStringLiteral("home.bpf"))); }, kSlowMs));
    EXPECT_EQ(offered.last().defaultFileName, QStringLiteral("home.bpf"));
    EXPECT_EQ(offered.last().contentType, ProfileAnyExportDocument::ContentType::data);
    EXPECT_EQ(fileBytes(QStringLiteral("home.bpf")), profile.encodedContentData());
    EXPECT_TRUE(settle([&] { return !card->viewModel()->sharing()->exportDocument(); })) << "the document goes with the dialog";

    action(card->shareMenu(), QStringLiteral("saveContentJSON"))->trigger();
    ASSERT_TRUE(settle([&] { return QFile::exists(folder.filePath(QStringLiteral("home.json"))); }, kSlowMs));
    EXPECT_EQ(offered.last().defaultFileName, QStringLiteral("home.json"));
    EXPECT_EQ(offered.last().contentType, ProfileAnyExportDocument::ContentType::json);
    // The JSON file must hold the bare configuration text as UTF-8, unlike the .bpf file, which
    // holds the encoded profile.
    EXPECT_EQ(fileBytes(QStringLiteral("home.json")), profile.read().toUtf8());
    EXPECT_FALSE(card->viewModel()->alert().has_value());

    // A cancelled dialog is no failure.
    ProfileExporter::setChooser([](QWidget*, const ProfileAnyExportDocument&) { return std::optional<QString>(); });
    action(card->shareMenu(), QStringLiteral("saveFile"))->trigger();
    // Both the flag and the document must be reset even though nothing was written, or a cancelled
    // save would leave state behind.
    ASSERT_TRUE(settle([&] { return !card->viewModel()->sharing()->showExporter() && !card->viewModel()->sharing()->exportDocument(); }, kSlowMs));
    // A missing alert can't be waited for, so outstanding work gets its chance to run before the
    // check.
    drain();
    EXPECT_FALSE(card->viewModel()->alert().has_value());
}

TEST_F(ProfileSharingTest, aNameWithAPathGivesSafeNames)
{
    // The name would climb out of the target folder if used as it stands. Both ways out of the
    // app, saving and sharing, have to turn "../a/b" into "_a_b", with no slash and no leading
    // dots.
    const qint64 id = storeProfile(QStringLiteral("../a/b"));
    ProfileCard* card = open(id);
    // The spy is connected before the action is triggered, so the signal can't be missed.
    QSignalSpy menus(card->sharePresenter(), &ProfileSharePresenter::shareMenuShown);
    action(card->shareMenu(), QStringLiteral("saveContentJSON"))->trigger();
    ASSERT_TRUE(settle([&] { return !offered.isEmpty(); }, kSlowMs));
    EXPECT_EQ(offered.last().defaultFileName, QStringLiteral("_a_b.json"));
    action(card->shareMenu(), QStringLiteral("shareContentJSONFile"))->trigger();
    ASSERT_TRUE(settle([&] { return menus.count() == 1; }, kSlowMs));
    const QString shared = card->sharePresenter()->shareMenu()->file().toLocalFile();
    // Comparing the directory apart from the name shows that the file sits directly in the share
    // directory, not in a subfolder or above it.
    EXPECT_EQ(QFileInfo(shared).absolutePath(), Profile::shareDirectory());
    EXPECT_EQ(QFileInfo(shared).fileName(), QStringLiteral("_a_b.json"));
}

TEST_F(ProfileSharingTest, eachShareRequestOpensTheMenuAndAFailureOpensNone)
{
    ProfileCard* card = open(storeProfile(QStringLiteral("home")));
    QSignalSpy menus(card->sharePresenter(), &ProfileSharePresenter::shareMenuShown);
    // Two rounds with the same profile show that an equal second request still opens a menu. The
    // count must reach 1, then 2, and each menu is closed before the next request.
    for (int time = 1; time <= 2; ++time) {
        action(card->shareMenu(), QStringLiteral("shareFile"))->trigger();
        ASSERT_TRUE(settle([&] { return menus.count() == time; }, kSlowMs));
        ShareMenu* menu = card->sharePresenter()->shareMenu();
        EXPECT_EQ(menu->file().toLocalFile(), Profile::shareDirectory() + QStringLiteral("/home.bpf"));
        menu->close();
    }

    // The content file is gone: no file to share.
    QFile::remove(ProfileManager::blocking::list().first().contentPath());
    action(card->shareMenu(), QStringLiteral("shareFile"))->trigger();
    ASSERT_TRUE(settle([&] { return card->viewModel()->alert().has_value(); }, kSlowMs));
    EXPECT_EQ(card->viewModel()->alert()->title, DashboardWords::failureTitle(DashboardWords::shareProfile));
    // Still 2 from the loop: the failed request raised the alert without showing a third menu.
    EXPECT_EQ(menus.count(), 2);
    card->viewModel()->setAlert(std::nullopt);
}

TEST_F(ProfileSharingTest, theQRStreamOpensAtOnceAndItsFramesRebuildTheProfile)
{
    const qint64 id = storeProfile(QStringLiteral("home"));
    ProfileCard* card = open(id);
    action(card->shareMenu(), QStringLiteral("shareAsQRSCode"))->trigger();
    // Checked without settle() on purpose, as the sheet has to be there as soon as trigger()
    // returns.
    ASSERT_TRUE(card->sharePresenter()->qrsSheet()) << "the sheet opens before the bytes are read";
    // The view and its stream come later than the sheet, once the data has been prepared, so both
    // pointers are tested on each poll.
    ASSERT_TRUE(settle([&] { return card->sharePresenter()->qrsView() && card->sharePresenter()->qrsView()->stream(); }, kSlowMs));
    auto* view = card->sharePresenter()->qrsView()->stream()->displayView();
    LubyTransformDecoder decoder;
    bool complete = false;
    // Advances on each poll until a first frame image exists; the reading loop below would
    // otherwise grab an empty frame.
    ASSERT_TRUE(settle([&] {
        view->advanceFrame();
        return !view->currentImage().isNull();
    }, kSlowMs));
    // A Luby transform stream has no fixed last frame: the decoder collects blocks until they
    // suffice to rebuild the data. The limit of 2000 frames turns a stream that never completes
    // into a failed ASSERT instead of an endless loop.
    for (int frame = 0; frame < 2000 && !complete; ++frame) {
        for (const QString& text : decodeQR(view->findChild<QWidget*>(QStringLiteral("kelvra.qrs.frame")))) {
            // Text that doesn't parse as a block is skipped, so a misread frame costs one round
            // and does not spoil the decoder.
            if (const std::optional<EncodedBlock> block = EncodedBlock::fromScannedText(text)) {
                complete = decoder.addBlock(*block);
            }
        }
        view->advanceFrame();
    }
    ASSERT_TRUE(complete);
    // The decoded bytes carry a header with the file's name ahead of its content, and both parts
    // are checked.
    const BinaryMeta::FileWithMeta file = BinaryMeta::readFileHeaderMeta(decoder.getDecoded());
    EXPECT_EQ(file.filename, QStringLiteral("home.bpf"));
    EXPECT_EQ(file.file, ProfileManager::blocking::get(id)->encodedContentData());
    card->sharePresenter()->qrsSheet()->reject();
    // Closing the sheet by hand has to flow back into the sharing state: first the flag, then the
    // data held for the stream.
    ASSERT_TRUE(settle([&] { return !card->viewModel()->sharing()->showQRSShare(); }));
    EXPECT_FALSE(card->viewModel()->sharing()->qrsShareData().has_value());

    // With the content file gone the preparation fails, and since the sheet opens before the data
    // is read, it must be closed again as well as the alert raised.
    QFile::remove(ProfileManager::blocking::get(id)->contentPath());
    action(card->shareMenu(), QStringLiteral("shareAsQRSCode"))->trigger();
    ASSERT_TRUE(settle([&] { return card->viewModel()->alert().has_value(); }, kSlowMs));
    EXPECT_EQ(card->viewModel()->alert()->title, DashboardWords::failureTitle(DashboardWords::prepareQRSShare));
    EXPECT_TRUE(settle([&] { return !card->sharePresenter()->qrsSheet(); })) << "the sheet closes";
    card->viewModel()->setAlert(std::nullopt);
}

TEST_F(ProfileSharingTest, theRemoteURLReadsBackAsTheImportLinkOnCardAndRow)
{
    const QString url = QStringLiteral("https://profiles.example/home.json");
    const qint64 id = storeRemoteProfile(QStringLiteral("home"), url);
    // The code holds an import link made from name and URL, not the bare URL, so the expected text
    // is built by the same function for card and row.
    const QString link = ZovavuBuildRemoteProfileImportLink(QStringLiteral("home"), url);
    ProfileCard* card = open(id);
    action(card->shareMenu(), QStringLiteral("shareURLAsQRCode"))->trigger();
    auto* popover = qobject_cast<ProfileQRCodePopover*>(card->sharePresenter()->qrCode());
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->content());
    EXPECT_TRUE(decodeQR(popover->content()->codeView()).contains(link));
    popover->close();
    ASSERT_TRUE(settle([&] { return !card->viewModel()->sharing()->showQRCode(); }));

    // The row lives on the stack while the layout makes the window its parent. It is destroyed at
    // the end of the test, before the fixture, and Qt then takes it out of the window's children.
    ProfilePickerRow row(owner->dashboard->profileList().first(), true, false, {}, {});
    fixture.window().layout()->addWidget(&row);
    row.show();
    // The row is driven through its sharing state instead of a menu, and it shows the code in a
    // sheet where the card uses a popover.
    row.sharing()->setShowQRCode(true);
    auto* sheet = qobject_cast<PlatformSheet*>(row.sharePresenter()->qrCode());
    ASSERT_TRUE(sheet);
    // The sheet object exists at once but may become visible later, and only a laid-out sheet can
    // be grabbed and decoded.
    ASSERT_TRUE(settle([&] { return sheet->isVisible(); }));
    EXPECT_TRUE(decodeQR(sheet->findChild<QRCodeView*>()).contains(link));
    sheet->reject();
    ASSERT_TRUE(settle([&] { return !row.sharing()->showQRCode(); }));
}

TEST_F(ProfileSharingTest, aProfileWithoutURLShowsAnEmptyPopover)
{
    // The helper needs a URL, so the profile is stored with one and the URL is then cleared in the
    // store, which leaves a remote profile without an address.
    Profile profile = *ProfileManager::blocking::get(storeRemoteProfile(QStringLiteral("home"), QStringLiteral("https://x.example/p")));
    profile.remoteURL = std::nullopt;
    ProfileManager::blocking::update(profile);
    ProfileCard* card = open(*profile.id);
    action(card->shareMenu(), QStringLiteral("shareURLAsQRCode"))->trigger();
    auto* popover = qobject_cast<ProfileQRCodePopover*>(card->sharePresenter()->qrCode());
    ASSERT_TRUE(popover);
    // The popover itself must still open; only its content is missing, so code using content() has
    // to allow for null.
    EXPECT_EQ(popover->content(), nullptr);
    popover->close();
}

} // namespace kelvra::test
