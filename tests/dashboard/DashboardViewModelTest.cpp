// The page's view model: the selection's fallback and what it stores, the empty flag, a
// failed listing, the system proxy read, and the start failure's alerts.

#include "ApplicationLibrary/dashboard/DashboardViewModel.h"
#include "ApplicationLibrary/dashboard/StartServiceReportingFailure.h"
#include "Library/core/DomainError.h"
#include "Library/core/Variant.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/SystemExtension.h"
#include "tests/dashboard/DashboardTestSupport.h"

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

// These tests drive DashboardViewModel through an injected listing function, so a case decides
// which profiles exist and whether the read throws. A case awaits reload() or reloadSystemProxy()
// and then checks the model, the stored preference and the environments' empty flag. The proxy
// case talks to a scripted peer instead of a listing. The last two tests leave the model aside and
// check how a start failure is turned into an alert, first from a bare exception and then through
// a scripted tunnel start. Preferences, Variant flags and the installed state are shared by the
// whole process, so SetUp puts them at a known starting point.
Profile listed(qint64 id)
{
    Profile profile;
    profile.id = id;
    profile.name = QStringLiteral("profile %1").arg(id);
    return profile;
}

// Wraps a fixed list as the model's listing function. The list is captured by value, but it lives
// in the closure and not in the coroutine frame, so the closure has to stay alive until the task
// has finished.
DashboardViewModel::Environment listing(QList<Profile> profiles)
{
    return { [profiles]() -> QCoro::Task<QList<Profile>> { co_return profiles; } };
}

class DashboardViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDashboardState();
        Variant::useSystemExtension = true;
        // The host counts as installed by default, because reload() stops before the listing when
        // it is not; one case below turns this off.
        SystemExtension::shared().setInstalled(true);
    }
    void TearDown() override { SystemExtension::shared().resetInstalled(); }
    ExtensionEnvironments environments;
};

} // namespace

TEST_F(DashboardViewModelTest, fallsBackToTheFirstProfileAndStoresIt)
{
    // Id 7 is not among the listed 3 and 5, so the selection falls back to the first profile, 3,
    // and that id is written over the stored 7.
    SharedPreferences::selectedProfileID.set(7);
    DashboardViewModel model(listing({ listed(3), listed(5) }));
    model.setEnvironments(&environments);
    // Raised beforehand so that the false at the end shows the reload lowered it, not that it was
    // low all along.
    environments.setProfileListEmpty(true);
    EXPECT_TRUE(model.isLoading());
    await(model.reload());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.profileList().size(), 2);
    EXPECT_EQ(model.selectedProfileID(), 3);
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), 3);
    EXPECT_FALSE(environments.profileListEmpty());
}

TEST_F(DashboardViewModelTest, keepsAKnownSelectionWithoutWriting)
{
    // Stored before the notifier is connected, so the test's own write is not counted below.
    SharedPreferences::selectedProfileID.set(5);
    int writes = 0;
    // The notifier outlives the case: the connection ends with it.
    QObject listening;
    // The signal carries the preference's name. The comparison adds 1 for the selection and 0 for
    // another preference, so unrelated writes do not disturb the count.
    QObject::connect(SharedPreferences::notifier(), &SharedPreferencesNotifier::changed, &listening, [&](const QString& name) {
        writes += name == SharedPreferences::selectedProfileID.name();
    });
    DashboardViewModel model(listing({ listed(3), listed(5) }));
    await(model.reload());
    EXPECT_EQ(model.selectedProfileID(), 5);
    EXPECT_EQ(writes, 0);
}

TEST_F(DashboardViewModelTest, noProfilesSetsTheEmptyFlagAndTouchesNothing)
{
    DashboardViewModel model(listing({}));
    model.setEnvironments(&environments);
    await(model.reload());
    EXPECT_TRUE(model.profileList().isEmpty());
    EXPECT_EQ(model.selectedProfileID(), 0);
    EXPECT_TRUE(environments.profileListEmpty());
    // The stored selection is still at its default: with nothing to select, the 0 shown by the
    // model comes without a write.
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), SharedPreferences::selectedProfileID.defaultValue());
    EXPECT_FALSE(model.isLoading());
}

TEST_F(DashboardViewModelTest, aFailedListingKeepsTheListAndShowsTheAlert)
{
    // Captured by reference, so one model can load successfully first and then meet a failure on
    // the second reload.
    bool fail = false;
    DashboardViewModel model({ [&]() -> QCoro::Task<QList<Profile>> {
        if (fail) {
            // Thrown inside the coroutine, the error is kept in the task and comes out where the
            // model awaits it, as a real storage error would.
            throw DomainError(QStringLiteral("KelvraProfile"), 3, QStringLiteral("database is locked"));
        }
        co_return QList<Profile> { listed(4) };
    } });
    await(model.reload());
    ASSERT_EQ(model.profileList().size(), 1);
    fail = true;
    await(model.reload());
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_EQ(model.alert()->title, QStringLiteral("Failed to load profile list"));
    EXPECT_EQ(model.alert()->message, QStringLiteral("database is locked"));
    // The one profile is left from the first load; a failed read must not empty the list.
    EXPECT_EQ(model.profileList().size(), 1);
    EXPECT_FALSE(model.isLoading());
}

TEST_F(DashboardViewModelTest, aMissingTunnelHostStopsTheLoad)
{
    SystemExtension::shared().setInstalled(false);
    // Set inside the listing, so a false afterwards proves that the reload ended before asking for
    // profiles.
    bool listedProfiles = false;
    DashboardViewModel model({ [&]() -> QCoro::Task<QList<Profile>> {
        listedProfiles = true;
        co_return QList<Profile> {};
    } });
    await(model.reload());
    EXPECT_FALSE(model.systemExtensionInstalled());
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(listedProfiles);
}

TEST_F(DashboardViewModelTest, screenshotModeShowsTheSamples)
{
    Variant::screenshotMode = true;
    bool listedProfiles = false;
    DashboardViewModel model({ [&]() -> QCoro::Task<QList<Profile>> {
        listedProfiles = true;
        co_return QList<Profile> {};
    } });
    await(model.reload());
    // Switched back before the assertions, because a failing ASSERT leaves the test at once and
    // the flag would stay on for later tests in the process.
    Variant::screenshotMode = false;
    EXPECT_FALSE(listedProfiles);
    ASSERT_EQ(model.profileList().size(), 2);
    EXPECT_EQ(model.profileList()[1].name, QStringLiteral("profile remote"));
    EXPECT_TRUE(model.systemProxyAvailable());
    EXPECT_TRUE(model.systemProxyEnabled());
}

TEST_F(DashboardViewModelTest, readsTheSystemProxyAndIgnoresAFailedRead)
{
    ScriptedCommandPeer peer;
    DashboardViewModel model(listing({}));
    // Both values start out true, so a later failed read that cleared them would show up as false.
    peer.answer(QStringLiteral("command.getSystemProxyStatus"), { { "available", true }, { "enabled", true } });
    await(model.reloadSystemProxy());
    EXPECT_TRUE(model.systemProxyAvailable());
    EXPECT_TRUE(model.systemProxyEnabled());

    peer.fail(QStringLiteral("command.getSystemProxyStatus"), DomainError(QStringLiteral("Zovavu"), 1, QStringLiteral("no proxy")));
    await(model.reloadSystemProxy());
    // The value from the first read stays, and the failure raises no alert: a proxy read is a
    // background refresh the user did not ask for.
    EXPECT_TRUE(model.systemProxyAvailable());
    EXPECT_FALSE(model.alert().has_value());

    // No host at all reads like a failure.
    peer.close();
    await(model.reloadSystemProxy());
    EXPECT_TRUE(model.systemProxyEnabled());
    EXPECT_FALSE(model.alert().has_value());
}

TEST(StartFailureTest, fileAccessDomainGetsItsOwnAlert)
{
    struct Case {
        QString domain;
        QString title;
        bool twoButtons;
    };
    // One row per outcome: the file access domain gives two buttons and a text of its own, while
    // another domain gives no buttons and shows the error's message unchanged.
    for (const Case& c : { Case { fullDiskAccessErrorDomain, QStringLiteral("File access permission is required"), true },
             Case { QStringLiteral("KelvraTunnel"), QStringLiteral("Failed to start service"), false } }) {
        SCOPED_TRACE(c.domain.toStdString());
        const AlertState alert = startFailureAlert(std::make_exception_ptr(DomainError(c.domain, 1, QStringLiteral("denied"))));
        EXPECT_EQ(alert.title, c.title);
        EXPECT_EQ(alert.primaryButton.has_value(), c.twoButtons);
        EXPECT_EQ(alert.secondaryButton.has_value(), c.twoButtons);
        if (c.twoButtons) {
            EXPECT_EQ(alert.primaryButton->label, QStringLiteral("Authorize"));
            EXPECT_EQ(alert.secondaryButton->role, AlertState::ButtonState::Role::cancel);
            // The alert shows plain text, so no bold markers may be left in it.
            EXPECT_FALSE(alert.message.contains(QStringLiteral("**")));
            EXPECT_TRUE(alert.message.contains(QStringLiteral("kelvra-system")));
        } else {
            EXPECT_EQ(alert.message, QStringLiteral("denied"));
        }
    }
}

TEST(StartFailureTest, aFailedServiceStartReturnsTheAlert)
{
    DashboardFixture fixture;
    fixture.loadProfile(TunnelStatus::disconnected);
    // The scripted error has the file access domain, so the alert must get its title through the
    // whole start path and not just from startFailureAlert().
    fixture.peer.fail(QStringLiteral("tunnel.start"), DomainError(fullDiskAccessErrorDomain, 1, QStringLiteral("no access")));
    std::optional<AlertState> alert = await(startServiceReportingFailure(fixture.environments.extensionProfile()));
    ASSERT_TRUE(alert.has_value());
    EXPECT_EQ(alert->title, QStringLiteral("File access permission is required"));

    // A failed start leaves the tunnel stopped: the host has gone and comes back.
    fixture.peer.succeed(QStringLiteral("tunnel.start"));
    fixture.peer.listen();
    // An empty optional is the success result: the caller has nothing to show.
    alert = await(startServiceReportingFailure(fixture.environments.extensionProfile()));
    EXPECT_FALSE(alert.has_value());
}

} // namespace kelvra::test
