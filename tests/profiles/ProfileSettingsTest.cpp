// The profile settings sheet: its rows per kind, the interval rule, which edits mark the
// profile changed, Save (stored, re-planned, one profileUpdate) and a save whose re-planning
// fails; the stored record read back from the store.

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/profiles/editors/EditProfileView.h"
#include "ApplicationLibrary/profiles/editors/ProfileActionToolbar.h"
#include "Library/core/DomainError.h"
#include "Library/storage/ProfileManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "tests/profiles/ProfileEditorsSupport.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// Stores a profile of the given kind with a valid configuration and returns the stored copy. The
// interval reaches the profile only for the remote kind, and the remote URL is left unset so that
// its field starts out empty.
Profile profileOfType(ProfileType type, qint32 interval = 0)
{
    Profile profile;
    profile.name = QStringLiteral("Work");
    profile.type = type;
    if (type == ProfileType::iCloud) {
        profile.path = QStringLiteral("Work.json");
    }
    if (type == ProfileType::remote) {
        profile.remoteURL = std::nullopt;
        profile.autoUpdateInterval = interval;
    }
    return storeProfile(profile, validConfiguration);
}

// Holds one settings sheet with everything it depends on. The callback captures this, so a Screen
// must stay where it was built. The view is declared last and therefore destroyed first, while the
// environments and the counters it may still reach are alive.
struct Screen {
    ExtensionEnvironments environments;
    int configured = 0;
    bool failConfigure = false;
    std::unique_ptr<EditProfileView> view;

    explicit Screen(const Profile& profile)
    {
        EditProfileViewModel::Environment environment { [this]() -> QCoro::Task<void> {
            // Counted before the possible throw, so a failing attempt counts as well.
            ++configured;
            if (failConfigure) {
                throw DomainError(QStringLiteral("KelvraProfiles"), 1, QStringLiteral("The schedule failed."));
            }
            // This makes the lambda a coroutine. The exception above therefore travels inside the
            // returned task and surfaces where the task is awaited, not at the call itself.
            co_return;
        } };
        view = std::make_unique<EditProfileView>(profile, environments, environment);
        view->resize(520, 560);
        view->show();
    }
    template <typename T>
    T* find(const QString& name) const
    {
        return child<T>(view.get(), name);
    }
    QPushButton* save() const { return view->toolbar()->saveButton(); }
};

TEST(ProfileSettingsTest, RowsPerKind)
{
    {
        Screen screen(profileOfType(ProfileType::local));
        EXPECT_NE(screen.find<QLineEdit>(QStringLiteral("editProfile.name")), nullptr);
        auto* type = screen.find<QComboBox>(QStringLiteral("editProfile.type"));
        ASSERT_NE(type, nullptr);
        // The kind is shown but cannot be changed on an existing profile, hence a disabled box.
        EXPECT_FALSE(type->isEnabled());
        EXPECT_EQ(type->currentText(), QStringLiteral("Local"));
        for (const char* absent : { "editProfile.path", "editProfile.url", "editProfile.footer", "editProfile.status" }) {
            EXPECT_EQ(screen.find<QWidget>(QLatin1String(absent)), nullptr) << absent;
        }
        EXPECT_EQ(screen.view->toolbar()->contentButton()->text(), QStringLiteral("Edit Content"));
    }
    {
        Profile iCloud = profileOfType(ProfileType::iCloud);
        // Only this copy loses its path; the stored record keeps "Work.json". With no path to
        // show, the footer falls back to the placeholder "/FileName" checked below.
        iCloud.path.clear();
        Screen screen(iCloud);
        EXPECT_NE(screen.find<QLineEdit>(QStringLiteral("editProfile.path")), nullptr);
        auto* footer = screen.find<QLabel>(QStringLiteral("editProfile.footer"));
        ASSERT_NE(footer, nullptr);
        EXPECT_TRUE(footer->text().startsWith(QStringLiteral("File will be located at ")));
        EXPECT_TRUE(footer->text().endsWith(QStringLiteral("/FileName")));
        EXPECT_EQ(screen.find<QWidget>(QStringLiteral("editProfile.status")), nullptr);
    }
    {
        Screen screen(profileOfType(ProfileType::remote));
        auto* url = screen.find<QLineEdit>(QStringLiteral("editProfile.url"));
        ASSERT_NE(url, nullptr);
        EXPECT_TRUE(url->text().isEmpty());
        EXPECT_NE(screen.find<FormSwitch>(QStringLiteral("editProfile.autoUpdate")), nullptr);
        // The profile was stored with interval 0, which the sheet shows as the default of 60
        // minutes.
        EXPECT_EQ(screen.find<QLineEdit>(QStringLiteral("editProfile.autoUpdateInterval"))->text(), QStringLiteral("60"));
        EXPECT_NE(screen.find<QWidget>(QStringLiteral("editProfile.status")), nullptr);
        EXPECT_EQ(screen.view->toolbar()->contentButton()->text(), QStringLiteral("View Content"));
        // Clearing the URL stores an empty address, not none.
        typeInto(url, QStringLiteral("h"));
        // The "h" typed before matters: the field began empty, and clearing an empty field would
        // change no text and so leave the URL unset.
        typeInto(url, QString());
        ASSERT_TRUE(screen.view->profile().remoteURL.has_value());
        EXPECT_TRUE(screen.view->profile().remoteURL->isEmpty());
    }
}

TEST(ProfileSettingsTest, IntervalTable)
{
    // Only digits can be typed (six at most); an empty field or 0 stores the default.
    const struct {
        // "typed" is sent key by key over the selected old text, "shown" is what the field then
        // holds, and "stored" is the interval in the view's profile. For example, "2147483648"
        // stops after six digits at 214748, and "-5abc0" loses its sign and letters and becomes
        // 50.
        const char* typed;
        const char* shown;
        qint32 stored;
    } cases[] = {
        { "abc", "30", 30 }, { "", "", 60 }, { "0", "0", 60 }, { "+", "0", 60 }, { "2147483648", "214748", 214748 },
        { "+15", "15", 15 }, { "-5", "5", 5 }, { "-5abc0", "50", 50 }, { "90", "90", 90 },
    };
    Screen screen(profileOfType(ProfileType::remote, 30));
    auto* interval = screen.find<QLineEdit>(QStringLiteral("editProfile.autoUpdateInterval"));
    EXPECT_EQ(interval->text(), QStringLiteral("30"));
    // The rows share one field and depend on their order. For "abc" each key is refused, so the
    // selected 30 from the start survives. For "+" the 0 of the row before stays in the field, and
    // the stored value stays at 60. A new row must not break such a pair.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeInto(interval, QString::fromLatin1(c.typed));
        EXPECT_EQ(interval->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(screen.view->profile().autoUpdateInterval, c.stored);
    }
}

TEST(ProfileSettingsTest, EveryEditedFieldEnablesSave)
{
    const struct {
        ProfileType type;
        const char* field;
    } cases[] = {
        { ProfileType::local, "editProfile.name" },
        { ProfileType::iCloud, "editProfile.path" },
        { ProfileType::remote, "editProfile.url" },
        { ProfileType::remote, "editProfile.autoUpdateInterval" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Each case needs a fresh sheet, because Save stays enabled after the first edit and would
        // hide a field that fails to enable it. The text "5" is used since the digits-only
        // interval field accepts it too.
        Screen screen(profileOfType(c.type));
        EXPECT_FALSE(screen.save()->isEnabled());
        typeInto(screen.find<QLineEdit>(QLatin1String(c.field)), QStringLiteral("5"));
        EXPECT_TRUE(screen.save()->isEnabled());
    }
    Screen screen(profileOfType(ProfileType::remote));
    // The switch takes no text, so it is tested apart from the table, with a click.
    click(screen.find<FormSwitch>(QStringLiteral("editProfile.autoUpdate")));
    EXPECT_TRUE(screen.save()->isEnabled());
}

TEST(ProfileSettingsTest, SaveStoresReplansAndAnnouncesOnce)
{
    const Profile stored = profileOfType(ProfileType::remote);
    Screen screen(stored);
    // The spy has to be connected before the click, or an announcement made during the save would
    // be missed.
    QSignalSpy updates(&screen.environments, &ExtensionEnvironments::profileUpdate);
    typeInto(screen.find<QLineEdit>(QStringLiteral("editProfile.name")), QStringLiteral("Home"));
    typeInto(screen.find<QLineEdit>(QStringLiteral("editProfile.url")), QStringLiteral("https://example.test/p.json"));
    click(screen.save());
    // The save may still be running when the click returns, so the checks wait for loading to end.
    ASSERT_TRUE(waitUntil([&] { return !screen.view->viewModel()->isLoading(); }));
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(screen.configured, 1);
    // The edits now match the stored record, so there is nothing left to save; the sheet itself
    // stays open.
    EXPECT_FALSE(screen.save()->isEnabled());
    EXPECT_TRUE(screen.view->isVisible());
    // Read from the store and not from the view, whose own copy would show the new name even if
    // nothing had been written.
    const std::optional<Profile> reread = await(ProfileManager::get(*stored.id));
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->name, QStringLiteral("Home"));
    EXPECT_EQ(reread->remoteURL, QStringLiteral("https://example.test/p.json"));
}

TEST(ProfileSettingsTest, AFailingReplanShowsTheAlertKeepsTheRecordAndSaveEnabled)
{
    const Profile stored = profileOfType(ProfileType::local);
    Screen screen(stored);
    // Setting this after construction works because the callback reads the flag through this at
    // each call.
    screen.failConfigure = true;
    QSignalSpy updates(&screen.environments, &ExtensionEnvironments::profileUpdate);
    typeInto(screen.find<QLineEdit>(QStringLiteral("editProfile.name")), QStringLiteral("Renamed"));
    click(screen.save());
    // The wait is for the alert and not for loading to end, because the box is what the next line
    // dereferences.
    ASSERT_TRUE(waitUntil([&] { return screen.view->alertPresenter()->box() != nullptr; }));
    EXPECT_EQ(screen.view->alertPresenter()->box()->text(), QStringLiteral("Failed to save profile"));
    EXPECT_FALSE(screen.view->viewModel()->isLoading());
    EXPECT_TRUE(screen.save()->isEnabled());
    EXPECT_EQ(updates.count(), 0);
    // The record is written before the re-planning runs, so the new name survives the failure.
    // Save stays enabled, which lets the user try again, and no profileUpdate is sent for the
    // half-finished save.
    EXPECT_EQ(await(ProfileManager::get(*stored.id))->name, QStringLiteral("Renamed"));
}

} // namespace
} // namespace kelvra::test
