// The engine window's global checks: import confirmations (one after the other), the start
// failure report, the deprecated notes on a test clock, the helper notice and forwarded
// alerts, against the scripted command-channel peer.

#include "ApplicationLibrary/engine/GlobalChecksModifier.h"
#include "Library/core/Variant.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "MacLibrary/MainViewModel.h"
#include "tests/engine_window/EngineWindowTestSupport.h"
#include "tests/support/QStringPrinting.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// The config is the smallest one these tests need, a single direct outbound; only the name differs
// between callers.
ZovavuProfileContent sampleContent(const QString& name)
{
    ZovavuProfileContent content;
    content.name = name;
    content.config = QStringLiteral("{\"outbounds\":[{\"type\":\"direct\",\"tag\":\"direct\"}]}");
    return content;
}

// The checks on a window of their own, with a test clock and a recorded open-URL action.
struct ChecksFixture {
    ChecksFixture()
    {
        host.resize(640, 480);
        host.show();
        GlobalChecksModifier::Environment environment = GlobalChecksModifier::Environment::standard();
        environment.notifications = &notifications;
        // Nothing scheduled runs by itself: the delay is recorded for the test to compare and the
        // action waits for runClock(), so no test has to sleep.
        environment.schedule = [this](std::chrono::milliseconds delay, QObject*, std::function<void()> action) {
            delays.append(delay);
            scheduled.append(std::move(action));
        };
        environment.openURL = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        // The status is read at each call, so a test can change helperStatus after the checks are
        // built and the next question sees the new value.
        environment.rootHelperStatus = [this] { return helperStatus; };
        EngineWindowContext context = model.context();
        // The pages are put into the context before it is moved into the checks, which lets a test
        // script the start failure and count the reports through its own fixture.
        context.pages = &pages;
        checks = new GlobalChecksModifier(&host, environments, std::move(context), environment);
    }

    // Unlike WindowFixture::loadProfile, this does not wait for the profile to reach the status;
    // tests that depend on it wait for the effect instead.
    void load(TunnelStatus status)
    {
        peer.setTunnelStatus(status);
        QCoro::waitFor(ExtensionProfile::install());
        QCoro::waitFor(environments.reload());
        ASSERT_NE(environments.extensionProfile(), nullptr);
    }
    void runClock()
    {
        // The list is emptied before the actions run, so an action that schedules another appends
        // to the fresh list without disturbing this loop. The new one waits for the next
        // runClock() call. Recorded delays are kept and add up over the whole test.
        const auto actions = std::exchange(scheduled, {});
        for (const auto& action : actions) {
            action();
        }
    }

    ScriptedCommandPeer peer;
    ExtensionEnvironments environments;
    EngineNotifications notifications;
    TitleEnginePages pages;
    MainViewModel model { NavigationPage::logs };
    // Members are destroyed in reverse order, so the host widget goes before the model, pages,
    // notifications, environments and peer declared above it.
    QWidget host;
    GlobalChecksModifier* checks = nullptr;
    QList<std::chrono::milliseconds> delays;
    QList<std::function<void()>> scheduled;
    QList<QUrl> opened;
    HelperServiceManager::Status helperStatus = HelperServiceManager::Status::notFound;
};

TEST(GlobalChecksTest, AProfileFileHandedOverIsConfirmedAndImported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("office.bpf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sampleContent(QStringLiteral("Office & Home")).encode());
    // Closing writes out the buffered bytes, so the import that opens the path later finds the
    // whole profile.
    file.close();

    WindowFixture fixture;
    MainView& view = fixture.open();
    // Starting on logs makes the later check for the dashboard meaningful, since it can then only
    // pass if confirming the import moved the selection.
    view.model().setSelection(NavigationPage::logs);
    QSignalSpy updates(&fixture.environments, &ExtensionEnvironments::profileUpdate);
    view.handleURL(QUrl::fromLocalFile(path).toString());
    ASSERT_TRUE(settle([&] { return view.globalChecks().alert().has_value(); }));
    EXPECT_EQ(alertTitle(), QStringLiteral("Import Profile"));
    EXPECT_EQ(alertMessage(), QStringLiteral("Are you sure to import profile Office & Home?"));
    // The model's request is already taken when the question shows; from here the alert alone
    // carries the import.
    EXPECT_FALSE(view.model().importProfile());

    ASSERT_TRUE(pressAlertButton(QStringLiteral("alert.primary")));
    // The import finishes after the click returns, so the test waits for the update signal before
    // it reads the profile list. The check after the idle wait then catches a second signal that
    // arrives late.
    ASSERT_TRUE(settle([&] { return updates.count() == 1; }, 5000));
    EXPECT_EQ(view.model().selection(), NavigationPage::dashboard);
    const QList<Profile> profiles = QCoro::waitFor(ProfileManager::list());
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles.first().name, QStringLiteral("Office & Home"));
    EXPECT_TRUE(QFile::exists(profiles.first().contentPath()));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(updates.count(), 1);
}

TEST(GlobalChecksTest, BothImportsAreConfirmedInTurn)
{
    ChecksFixture fixture;
    // Both requests are set before any event is processed, so the checks meet them together and
    // have to pick one. The profile file is asked about first, and the link stays in the model
    // until that alert is answered.
    fixture.model.setImportProfile(sampleContent(QStringLiteral("Laptop")));
    fixture.model.setImportRemoteProfile(ZovavuRemoteProfileImportLink {
        QStringLiteral("Office"), QStringLiteral("https://cfg.example.org/office.json"), QStringLiteral("cfg.example.org") });
    ASSERT_TRUE(settle([&] { return fixture.checks->alert().has_value(); }));
    EXPECT_EQ(alertTitle(), QStringLiteral("Import Profile"));
    // The link waits for its turn instead of replacing the question being asked.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(alertTitle(), QStringLiteral("Import Profile"));
    EXPECT_TRUE(fixture.model.importRemoteProfile());

    ASSERT_TRUE(pressAlertButton(QStringLiteral("alert.secondary")));
    // The old box may still be found just after the click, so the title is polled until it changes
    // rather than read once.
    ASSERT_TRUE(settle([&] { return alertTitle() == QStringLiteral("Import Remote Profile"); }));
    EXPECT_EQ(alertMessage(),
        QStringLiteral("Are you sure to import remote profile Office? You will connect to cfg.example.org to download the configuration."));
    EXPECT_FALSE(fixture.model.importRemoteProfile());
    ASSERT_TRUE(pressAlertButton(QStringLiteral("alert.primary")));
    EXPECT_EQ(fixture.model.selection(), NavigationPage::dashboard);
    // Confirming a link does not download it here: the request is handed to the environments with
    // its name, URL and host unchanged, and the selection moves to the dashboard.
    ASSERT_TRUE(fixture.environments.pendingImportRemoteProfile());
    EXPECT_EQ(*fixture.environments.pendingImportRemoteProfile(),
        (ImportRemoteProfileRequest { QStringLiteral("Office"), QStringLiteral("https://cfg.example.org/office.json"),
            QStringLiteral("cfg.example.org") }));
    // Cancelled, the profile file left nothing behind.
    EXPECT_TRUE(QCoro::waitFor(ProfileManager::list()).isEmpty());
}

TEST(GlobalChecksTest, AStartThatEndsDisconnectedIsReportedOnce)
{
    ChecksFixture fixture;
    // A reference, not a copy, so the waits and checks below see the counter as it grows.
    const int& reports = fixture.pages.startFailureReports;
    fixture.pages.startFailure = AlertState::fromErrorMessage(QStringLiteral("The tunnel could not start."));
    fixture.load(TunnelStatus::connected);
    // An empty list of notes is prepared so that a request for them could not put up an alert in
    // place of the start failure.
    fixture.peer.answer(QStringLiteral("command.getDeprecatedNotes"), QJsonObject { { "notes", QJsonArray() } });
    fixture.peer.setTunnelStatus(TunnelStatus::connecting);
    // The test waits until the checks have noted the connecting state before it sends
    // disconnected. Sent back to back, the two changes might be seen as one, and the failed start
    // would go unnoticed.
    ASSERT_TRUE(settle([&] { return fixture.checks->notStarted(); }));
    fixture.peer.setTunnelStatus(TunnelStatus::disconnected);
    ASSERT_TRUE(settle([&] { return reports == 1; }));
    ASSERT_TRUE(settle([&] { return fixture.checks->alert().has_value(); }));
    EXPECT_EQ(fixture.checks->alert()->message, QStringLiteral("The tunnel could not start."));
    // The flag is cleared with the report, so the same failed start does not count again; the idle
    // wait below gives a repeated report time to show up.
    EXPECT_FALSE(fixture.checks->notStarted());
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(reports, 1);
}

TEST(GlobalChecksTest, DeprecatedNotesAfterEachConnectionOneAtATime)
{
    ChecksFixture fixture;
    fixture.load(TunnelStatus::connected);
    // The two notes differ in their link on purpose: the first has none and gets a single Ok
    // button, the second has one and gets Documentation as its primary button with Ok beside it.
    fixture.peer.answer(QStringLiteral("command.getDeprecatedNotes"),
        QJsonObject { { "notes", QJsonArray { QJsonObject { { "message", "The dns server format is deprecated." }, { "migrationLink", "" } },
                                     QJsonObject { { "message", "Legacy inbound fields are deprecated." },
                                         { "migrationLink", "https://docs.example.com/migration#inbound" } } } } });
    // Already connected when the window opened: nothing is fetched.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(fixture.peer.received(QStringLiteral("command.getDeprecatedNotes")).isEmpty());

    fixture.peer.setTunnelStatus(TunnelStatus::connecting);
    fixture.peer.setTunnelStatus(TunnelStatus::connected);
    ASSERT_TRUE(settle([&] { return fixture.checks->alert().has_value(); }));
    EXPECT_EQ(alertTitle(), QStringLiteral("Deprecated Warning"));
    EXPECT_EQ(alertMessage(), QStringLiteral("The dns server format is deprecated."));
    EXPECT_EQ(fixture.checks->alert()->primaryButton->label, QStringLiteral("Ok"));
    EXPECT_FALSE(fixture.checks->alert()->secondaryButton);

    ASSERT_TRUE(pressAlertButton(QStringLiteral("alert.primary")));
    // Dismissing the first note does not show the second directly. It is scheduled 300 ms later,
    // and as the test clock holds it back, there is no alert until runClock() runs.
    EXPECT_FALSE(fixture.checks->alert());
    ASSERT_EQ(fixture.delays, (QList<std::chrono::milliseconds> { std::chrono::milliseconds(300) }));
    fixture.runClock();
    ASSERT_TRUE(fixture.checks->alert());
    EXPECT_EQ(fixture.checks->alert()->message, QStringLiteral("Legacy inbound fields are deprecated."));
    EXPECT_EQ(fixture.checks->alert()->primaryButton->label, QStringLiteral("Documentation"));
    EXPECT_EQ(fixture.checks->alert()->secondaryButton->label, QStringLiteral("Ok"));
    ASSERT_TRUE(pressAlertButton(QStringLiteral("alert.primary")));
    EXPECT_EQ(fixture.opened, (QList<QUrl> { QUrl(QStringLiteral("https://docs.example.com/migration#inbound")) }));
    // Both notes have been shown, so running the clock once more must not bring up a third alert
    // or repeat one.
    fixture.runClock();
    EXPECT_FALSE(fixture.checks->alert());

    // The next connection fetches them again, unless the warnings are switched off.
    fixture.peer.setTunnelStatus(TunnelStatus::disconnected);
    fixture.peer.setTunnelStatus(TunnelStatus::connected);
    // The count covers the whole test: the first connection made request 1, this one makes request
    // 2.
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("command.getDeprecatedNotes"), 2));
    ASSERT_TRUE(settle([&] { return fixture.checks->alert().has_value(); }));
    // The note on screen is dropped without a click, so the final check for no alert starts from
    // an empty slot. The clock is not run again, so a scheduled note cannot fill it either.
    fixture.checks->setAlert(std::nullopt);
    SharedPreferences::disableDeprecatedWarnings.set(true);
    fixture.peer.setTunnelStatus(TunnelStatus::disconnected);
    fixture.peer.setTunnelStatus(TunnelStatus::connected);
    ASSERT_TRUE(waitUntilIdle());
    // Still 2 after a third connection, which shows that the preference stops the request itself
    // and not just the alert.
    EXPECT_EQ(fixture.peer.received(QStringLiteral("command.getDeprecatedNotes")).size(), 2);
    EXPECT_FALSE(fixture.checks->alert());
}

TEST(GlobalChecksTest, HelperNoticeOnlyWithoutAnEnabledHelper)
{
    ChecksFixture fixture;
    Variant::useSystemExtension = true;
    QSignalSpy settings(&fixture.notifications, &EngineNotifications::navigateToSettingsPage);
    fixture.helperStatus = HelperServiceManager::Status::enabled;
    Q_EMIT fixture.notifications.extensionRequiresHelperService();
    // An alert that must not appear cannot be waited for, so the test lets pending work finish and
    // then looks.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(fixture.checks->alert());

    fixture.helperStatus = HelperServiceManager::Status::notFound;
    Q_EMIT fixture.notifications.extensionRequiresHelperService();
    ASSERT_TRUE(settle([&] { return fixture.checks->alert().has_value(); }));
    EXPECT_EQ(alertTitle(), QStringLiteral("Helper Service Required"));
    ASSERT_TRUE(pressAlertButton(QStringLiteral("alert.primary")));
    ASSERT_EQ(settings.count(), 1);
    // The spy stores each emission as a list of variants; this is the first argument of the first
    // emission.
    EXPECT_EQ(settings.first().first().value<SettingsPage>(), SettingsPage::app);

    // The Wi-Fi state needs no permission here: asking shows nothing.
    Q_EMIT fixture.notifications.extensionRequiresWIFIState();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(fixture.checks->alert());
}

TEST(GlobalChecksTest, EnvironmentAlertsAreShownAndTheirSlotCleared)
{
    ChecksFixture fixture;
    fixture.environments.setAlert(AlertState::fromErrorMessage(QStringLiteral("Profile list could not be read.")));
    ASSERT_TRUE(settle([&] { return fixture.checks->alert().has_value(); }));
    EXPECT_EQ(fixture.checks->alert()->message, QStringLiteral("Profile list could not be read."));
    // Taking the alert empties the environments' slot, so the same message is not left there to be
    // shown again.
    EXPECT_FALSE(fixture.environments.alert());
}

} // namespace
} // namespace kelvra::test
