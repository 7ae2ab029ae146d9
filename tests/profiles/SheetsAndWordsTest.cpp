// The navigation sheet, the word tables of every language, and pictures of every state of the
// editors for a person to look at (test-output/profiles/<state>-<language>.png).

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/profiles/editors/EditProfileContentView.h"
#include "ApplicationLibrary/profiles/editors/EditProfileView.h"
#include "ApplicationLibrary/profiles/editors/EditorToolbarView.h"
#include "ApplicationLibrary/foundation/NavigationSheet.h"
#include "ApplicationLibrary/profiles/editors/NewProfileMenuView.h"
#include "ApplicationLibrary/profiles/editors/NewProfileMenuViewModel.h"
#include "ApplicationLibrary/profiles/editors/NewProfileView.h"
#include "ApplicationLibrary/profiles/editors/ProfileWords.h"
#include "Library/core/AtomicFile.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "tests/profiles/ProfileEditorsSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

TEST(NavigationSheetTest, NoTitleStartsAtTheTopAndDoneWithoutAnActionDoesNothing)
{
    auto* content = new QLabel(QStringLiteral("content"));
    NavigationSheet sheet(std::nullopt, NavigationSheet::SheetSize::large, true, {}, content);
    sheet.resize(400, 300);
    sheet.show();
    // The label gets its final position when the layout runs, so y() means nothing before the
    // events are processed.
    QApplication::processEvents();
    EXPECT_EQ(sheet.titleLabel(), nullptr);
    EXPECT_EQ(content->y(), 0);
    ASSERT_NE(sheet.doneButton(), nullptr);
    // The sheet was given an empty action. The click must neither try to call it nor close the
    // sheet.
    sheet.doneButton()->click();
    EXPECT_TRUE(sheet.isVisible());

    int dismissed = 0;
    // The third argument decides whether there is a Done button at all: with true the click runs
    // the action exactly once, and with false, as in the last sheet, doneButton() is null. The
    // title must keep its ampersand as written.
    NavigationSheet titled(QStringLiteral("Share & Keep"), NavigationSheet::SheetSize::medium, true, [&dismissed] { ++dismissed; }, new QLabel);
    EXPECT_EQ(titled.titleLabel()->text(), QStringLiteral("Share & Keep"));
    titled.doneButton()->click();
    EXPECT_EQ(dismissed, 1);
    NavigationSheet bare(QStringLiteral("t"), NavigationSheet::SheetSize::large, false, {}, new QLabel);
    EXPECT_EQ(bare.doneButton(), nullptr);
}

TEST(ProfileWordsTest, EveryLanguageHasEveryText)
{
    const QStringList texts = ProfileWords::texts();
    for (const KelvraLanguage language : KelvraLanguage::allCases()) {
        const QString raw = language.rawValue();
        // The tables are looked up by the text itself, so English is left out of the check.
        if (raw == QLatin1String("en")) {
            continue;
        }
        SCOPED_TRACE(raw.toStdString());
        QFile file(QStringLiteral(":/Localization/%1.lproj/profiles.json").arg(raw));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (const QString& text : texts) {
            // A missing key, a value that is not a string and an empty string each turn into an
            // empty QString, so this one check catches all three.
            EXPECT_FALSE(table.value(text).toString().isEmpty()) << text.toStdString();
            // "%1" is where QString::arg() puts its value. A translation without it would silently
            // lose that value from the sentence.
            if (text.contains(QLatin1String("%1"))) {
                EXPECT_TRUE(table.value(text).toString().contains(QLatin1String("%1"))) << text.toStdString();
            }
        }
    }
}

// Runs its test once per language. The language is set before the widgets are built and put back
// to English afterwards, because it outlives the test and later ones in the same process compare
// English texts.
class ProfilePicturesTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { useSystemLanguage(QLatin1String(GetParam())); }
    void TearDown() override { useSystemLanguage(QStringLiteral("en")); }
    QString language() const { return QLatin1String(GetParam()); }
};

// Apart from the waits nothing is asserted, so a wrong layout does not fail here; it has to be
// seen in the pictures. Each language gets eleven, and the language suffix keeps one run from
// overwriting another's.
TEST_P(ProfilePicturesTest, EveryState)
{
    ExtensionEnvironments environments;
    {
        EditorToolbarView toolbar;
        // The message is long for a toolbar 640 pixels wide, which shows how the banner copes with
        // such text.
        toolbar.setConfigurationError(QStringLiteral("outbounds[0]: unknown outbound type \"warp\"; the engine knows direct, block, vless, vmess, trojan, shadowsocks and more"));
        toolbar.setCanUndo(true);
        toolbar.resize(640, 110);
        toolbar.show();
        savePicture(toolbar, QStringLiteral("editor-toolbar-banner"), language());
    }
    {
        const Profile profile = storeLocalProfile(QStringLiteral("Work"), QStringLiteral("{\n  \"outbounds\": []\n}"));
        EditProfileContentView view(EditProfileContentContext { *profile.id, true });
        view.resize(600, 320);
        view.show();
        // The editor is not there right after show(), and a picture taken then would miss the
        // content.
        ASSERT_TRUE(waitUntil([&] { return view.editor() != nullptr; }));
        savePicture(view, QStringLiteral("content-read-only"), language());
    }
    for (const ProfileType type : { ProfileType::local, ProfileType::iCloud, ProfileType::remote }) {
        Profile profile;
        profile.name = QStringLiteral("Work");
        profile.type = type;
        // The other two kinds keep an empty path, which storeProfile() fills in from the new id.
        profile.path = type == ProfileType::iCloud ? QStringLiteral("work.json") : QString();
        if (type == ProfileType::remote) {
            profile.remoteURL = QStringLiteral("https://example.test/work.json");
            profile.autoUpdate = true;
            // Counted back from the current time, so the age of the last update is three hours
            // whenever the test runs.
            profile.lastUpdated = QDateTime::currentDateTime().addSecs(-3 * 3600);
        }
        profile = storeProfile(profile, validConfiguration);
        EditProfileView view(profile, environments);
        view.resize(520, 520);
        view.show();
        // Indexed by the enum's number, so the names must follow the order of ProfileType.
        // Reordering the enum would mislabel the pictures, and a fourth kind in the loop would
        // read past the end.
        const char* names[] = { "settings-local", "settings-icloud", "settings-remote" };
        savePicture(view, QLatin1String(names[static_cast<int>(type)]), language());
    }
    {
        NewProfileView local(environments);
        local.resize(520, 420);
        local.show();
        savePicture(local, QStringLiteral("form-local"), language());
        // The form can be opened with a request that fills it in: a local file is passed as the
        // third argument, and a remote address, further below, as the second. The test does not
        // create the file named here; the form is only shown and never submitted.
        NewProfileView file(environments, std::nullopt,
            NewProfileLocalImportRequest { QStringLiteral("Work"), QUrl::fromLocalFile(QStringLiteral("/tmp/Work.json")) });
        file.resize(520, 420);
        file.show();
        savePicture(file, QStringLiteral("form-local-import"), language());
        NewProfileView remote(environments, NewProfileImportRequest { QStringLiteral("Office"), QStringLiteral("https://example.test/office.json") });
        remote.resize(520, 420);
        remote.show();
        savePicture(remote, QStringLiteral("form-remote"), language());
        NewProfileView iCloud(environments);
        // There is no request for this kind, so it is chosen on the view model, as a user would
        // choose it in the form. The events that follow let the form rebuild its rows before the
        // picture.
        iCloud.viewModel()->setProfileType(ProfileType::iCloud);
        iCloud.resize(520, 420);
        iCloud.show();
        QApplication::processEvents();
        savePicture(iCloud, QStringLiteral("form-icloud"), language());
    }
    {
        NewProfileMenuView menu(environments);
        menu.resize(420, 320);
        menu.show();
        savePicture(menu, QStringLiteral("menu"), language());
        ZovavuProfileContent content;
        content.name = QStringLiteral("Shared");
        content.config = validConfiguration;
        const QString file = home() + QStringLiteral("/shared.bpf");
        // The file has to exist before the model is told about it. handleChosenFile() then stands
        // in for the file dialog, which a test could not operate, and leads to the confirmation
        // alert.
        AtomicFile::write(file, content.encode());
        menu.model()->handleChosenFile(QUrl::fromLocalFile(file));
        // The alert is awaited because the next line takes its box and uses it.
        ASSERT_TRUE(waitUntil([&] { return menu.alertPresenter()->box() != nullptr; }));
        QMessageBox* box = menu.alertPresenter()->box();
        // Gives the box the size its text needs, which differs between the languages, before it is
        // grabbed.
        box->adjustSize();
        savePicture(*box, QStringLiteral("menu-confirmation"), language());
    }
}

// Besides English these are a right-to-left language and one written in a non-Latin script, the
// two cases where a layout is most likely to differ.
INSTANTIATE_TEST_SUITE_P(Languages, ProfilePicturesTest, ::testing::Values("en", "ar", "ja"));

} // namespace
} // namespace kelvra::test
