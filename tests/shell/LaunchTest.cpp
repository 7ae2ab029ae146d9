// The launch: which command lines make the probe child, hidden and visible starts, the
// login reconnect and its failures, and a later launch bringing the program back.

#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "Library/core/DomainError.h"
#include "Library/core/Variant.h"
#include "Library/storage/SharedPreferences.h"
#include "MacLibrary/ApplicationDelegate.h"
#include "MacLibrary/KelvraMainWindowAnchor.h"
#include "MacLibrary/MainView.h"
#include "MacLibrary/MainViewModel.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>

namespace kelvra::test {
namespace {

// The probe child needs exactly two arguments, the second equal to the switch to the last
// character. The false cases show what breaks the match: a third argument, another position, other
// letters, another version digit, a trailing blank, or no switch at all.
TEST(LaunchTest, OnlyTheExactProbeSwitchAloneMakesTheProbeChild)
{
    struct Case {
        const char* name;
        // The program name comes first, as in argv, so the switch alone makes a count of 2 and a
        // bare start a count of 1.
        std::vector<const char*> arguments;
        bool probe;
    };
    const QList<Case> cases = {
        { "switch alone", { "kelvra", "--kelvra-encrypted-profile-probe-v1" }, true },
        { "one more argument", { "kelvra", "--kelvra-encrypted-profile-probe-v1", "--engine-window" }, false },
        { "argument before it", { "kelvra", "--launched-at-login", "--kelvra-encrypted-profile-probe-v1" }, false },
        { "other letter case", { "kelvra", "--Kelvra-Encrypted-Profile-Probe-v1" }, false },
        { "other version", { "kelvra", "--kelvra-encrypted-profile-probe-v2" }, false },
        { "trailing blank", { "kelvra", "--kelvra-encrypted-profile-probe-v1 " }, false },
        { "no arguments", { "kelvra" }, false },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A vector's data has no closing null pointer, unlike the real argv, so the callee has to
        // go by the count and must not read one entry further.
        EXPECT_EQ(KelvraEncryptedProfileProbe::isProbeChildInvocation(int(entry.arguments.size()), entry.arguments.data()), entry.probe);
    }
}

TEST(LaunchTest, ArgumentsAreReadByExactText)
{
    // The list comes without the program name. The first entry sets the login flag, the third and
    // the fifth become targets in the order given, and the two other words with dashes are dropped
    // instead of being taken for a link or a file.
    const LaunchArguments parsed = LaunchArguments::parse({ QStringLiteral("--launched-at-login"), QStringLiteral("-KELVRA_LATENCY_FAST"),
        QStringLiteral("kelvra://import-remote-profile?url=x"), QStringLiteral("--Launched-At-Login"), QStringLiteral("/tmp/a.bpf") });
    EXPECT_TRUE(parsed.launchedAtLogin);
    EXPECT_FALSE(parsed.engineWindow);
    EXPECT_EQ(parsed.targets, (QStringList { QStringLiteral("kelvra://import-remote-profile?url=x"), QStringLiteral("/tmp/a.bpf") }));
    EXPECT_TRUE(LaunchArguments::parse({ QStringLiteral("--engine-window") }).engineWindow);
    // The text after the switch makes it a different word, so an attached value does not count as
    // the switch.
    EXPECT_FALSE(LaunchArguments::parse({ QStringLiteral("--launched-at-login=1") }).launchedAtLogin);
}

// A launch environment whose every step is scripted and counted.
struct ScriptedLaunch {
    // The defaults script a login launch that goes all the way to a connect. A case changes one of
    // them, so its expected counts show the effect of that one change.
    bool scheduleThrows = false;
    bool startedByUser = true;
    bool installed = true;
    bool loadThrows = false;
    bool connectThrows = false;
    // Empty means that nothing stands in the way. A text keeps the launch from connecting and is
    // expected to leave one error line.
    std::optional<QString> obstacle;

    // The counters go up before a scripted failure is thrown, so a failing step still counts as
    // reached: a connect that throws gives one connect and one error line.
    int schedules = 0;
    int startedByUserReads = 0;
    int connects = 0;
    bool preparationGiven = false;
    // loadConfiguration hands out a bare pointer to this member, so the script object has to
    // outlive the launch that uses it.
    ExtensionProfile installedProfile { ExtensionProfile::AlwaysDisconnected {} };

    // The callbacks capture this object by address, so it may neither move nor go away while the
    // environment is in use. The tests declare it before the delegate, which is therefore
    // destroyed first.
    ApplicationDelegate::LaunchEnvironment environment()
    {
        ApplicationDelegate::LaunchEnvironment environment;
        environment.scheduleProfileUpdates = [this]() -> QCoro::Task<void> {
            ++schedules;
            if (scheduleThrows) {
                throw DomainError(QStringLiteral("KelvraProfiles"), 1, QStringLiteral("cannot list profiles"));
            }
            // This makes the lambda a coroutine even though it has nothing to wait for. The
            // exception above is then kept in the task and comes out where the task is awaited,
            // not at the call.
            co_return;
        };
        environment.startedByUser = [this]() -> QCoro::Task<bool> {
            ++startedByUserReads;
            co_return startedByUser;
        };
        environment.loadConfiguration = [this]() -> QCoro::Task<ExtensionProfile*> {
            if (loadThrows) {
                throw DomainError(QStringLiteral("KelvraTunnel"), 1, QStringLiteral("cannot read the configuration"));
            }
            // A null profile means that nothing is installed. The launch then ends quietly,
            // without a connect and without an error line.
            co_return installed ? &installedProfile : nullptr;
        };
        environment.connect = [this](ExtensionProfile::Preparation preparation) -> QCoro::Task<void> {
            ++connects;
            preparationGiven = bool(preparation);
            if (connectThrows) {
                throw DomainError(QStringLiteral("KelvraTunnel"), 4, QStringLiteral("the host did not start"));
            }
            co_return;
        };
        environment.reconnectObstacle = [this] { return obstacle; };
        return environment;
    }
};

// Counts the captured lines that hold the setup error text. Other output on the stream does not
// disturb the number.
int setupErrorLines(const QStringList& lines)
{
    return int(std::count_if(lines.begin(), lines.end(), [](const QString& line) { return line.contains(QLatin1String("application setup error: ")); }));
}

// The counts show how far a launch got. When scheduling throws, startedByUser is not read at all
// (0 reads, 1 error line); when loading throws, it was read once but nothing connects (1, 0, 1). A
// stopped tunnel or a missing configuration is an ordinary outcome and logs nothing, while a
// failure or an obstacle logs one line.
TEST(LaunchTest, ReconnectOnlyAtALoginLaunchWithStartedByUserAndAnInstalledConfiguration)
{
    struct Case {
        const char* name;
        bool login;
        std::function<void(ScriptedLaunch&)> script;
        int connects;
        int errorLines;
        int startedByUserReads;
    };
    const QList<Case> cases = {
        { "not a login launch", false, [](ScriptedLaunch&) {}, 0, 0, 0 },
        { "login, user stopped the tunnel", true, [](ScriptedLaunch& s) { s.startedByUser = false; }, 0, 0, 1 },
        { "login, nothing installed", true, [](ScriptedLaunch& s) { s.installed = false; }, 0, 0, 1 },
        { "login, reconnect", true, [](ScriptedLaunch&) {}, 1, 0, 1 },
        { "login, scheduling throws", true, [](ScriptedLaunch& s) { s.scheduleThrows = true; }, 0, 1, 0 },
        { "login, load throws", true, [](ScriptedLaunch& s) { s.loadThrows = true; }, 0, 1, 1 },
        { "login, connect throws", true, [](ScriptedLaunch& s) { s.connectThrows = true; }, 1, 1, 1 },
        { "login, no profile for the account", true,
            [](ScriptedLaunch& s) { s.obstacle = QStringLiteral("no profile is prepared for the signed-in account"); }, 0, 1, 1 },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        ScriptedLaunch launch;
        entry.script(launch);
        SceneFixture fixture;
        ApplicationDelegate delegate(fixture.scene(), launch.environment());
        // The capture has to stand before the task runs, and a new one for each case keeps the
        // error lines of one case out of the next.
        StderrCapture log;
        // The launch task is awaited directly, so the counters are final when they are checked
        // below.
        test::await(delegate.launchTask(entry.login));
        // Scheduling is the first step of every launch, login or not, and is tried once even when
        // it throws.
        EXPECT_EQ(launch.schedules, 1);
        EXPECT_EQ(launch.startedByUserReads, entry.startedByUserReads);
        EXPECT_EQ(launch.connects, entry.connects);
        EXPECT_EQ(setupErrorLines(log.lines()), entry.errorLines) << log.lines().join(QLatin1Char('\n')).toStdString();
        if (entry.connects > 0) {
            EXPECT_TRUE(launch.preparationGiven);
        }
    }
}

// The second case has all that a hidden start needs: a login launch, the tray item wanted,
// background running, no screenshot mode and a desktop with a tray. Each other case takes away one
// of these, and the window must then show, or the user would have no way to reach the program.
TEST(LaunchTest, HiddenStartOnlyAtLoginWithTheTrayItemKeptInTheBackground)
{
    struct Case {
        const char* name;
        bool login;
        bool show;
        bool background;
        bool screenshot;
        bool trayAvailable;
        bool hidden;
    };
    const QList<Case> cases = {
        { "ordinary start", false, true, true, false, true, false },
        { "login, kept in the background", true, true, true, false, true, true },
        { "login, tray item off", true, false, true, false, true, false },
        { "login, not in the background", true, true, false, false, true, false },
        { "login, screenshot mode", true, true, true, true, true, false },
        { "login, no tray on this desktop", true, true, true, false, false, false },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // These settings outlive a pass of the loop, so each case writes all three anew, before
        // the scene and the delegate are made.
        SharedPreferences::showMenuBarExtra.set(entry.show);
        SharedPreferences::menuBarExtraInBackground.set(entry.background);
        Variant::screenshotMode = entry.screenshot;
        SceneFixture fixture;
        fixture.tray->trayAvailable = entry.trayAvailable;
        ScriptedLaunch launch;
        // With this answer a login launch stops before it loads or connects, which leaves the test
        // to the windows and the tray item.
        launch.startedByUser = false;
        ApplicationDelegate delegate(fixture.scene(), launch.environment());
        delegate.applicationDidFinishLaunching(LaunchArguments::parse(entry.login ? QStringList { QStringLiteral("--launched-at-login") } : QStringList()));
        EXPECT_EQ(delegate.launchedAsLoginItem(), entry.login);
        EXPECT_EQ(delegate.startedHidden(), entry.hidden);
        EXPECT_EQ(fixture.scene().mainWindow()->isVisible(), !entry.hidden);
        // The tray item exists either way: it is the way back to a hidden program.
        EXPECT_EQ(fixture.tray->made, 1);
        // Qt would otherwise end the event loop when the last window closes, although the program
        // is meant to go on behind its tray item.
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
        // The launch steps may still be pending when applicationDidFinishLaunching returns, so the
        // count is waited for.
        EXPECT_TRUE(test::waitUntil([&] { return launch.schedules == 1; }));
    }
    // Later tests in this process share the switch, and resetting it here holds whichever case
    // comes last.
    Variant::screenshotMode = false;
}

TEST(LaunchTest, ALaterLaunchBringsTheProgramBack)
{
    SharedPreferences::showMenuBarExtra.set(true);
    SceneFixture fixture;
    ScriptedLaunch launch;
    ApplicationDelegate delegate(fixture.scene(), launch.environment());
    delegate.applicationDidFinishLaunching({});
    QWidget* main = fixture.scene().mainWindow();
    ASSERT_TRUE(main->isVisible());

    // With windows on screen the reopen changes nothing.
    EXPECT_TRUE(delegate.handleReopen());
    EXPECT_EQ(fixture.scene().activationPolicy(), MacApplication::ActivationPolicy::regular);

    // The accessory policy takes the main window off the screen, which gives the later launch
    // something to bring back.
    fixture.scene().setActivationPolicy(MacApplication::ActivationPolicy::accessory);
    ASSERT_FALSE(main->isVisible());
    // An empty argument list is a plain second start: the window and the regular policy return,
    // and no engine window is made.
    delegate.handleLaunchAgain({});
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(fixture.scene().activationPolicy(), MacApplication::ActivationPolicy::regular);
    EXPECT_EQ(fixture.scene().engineWindow(), nullptr);

    // The engine window opens for its option, and once only; a link goes to its model.
    delegate.handleLaunchAgain({ QStringLiteral("--engine-window") });
    MainView* engine = fixture.scene().engineWindow();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->window()->isVisible());
    EXPECT_EQ(engine->window()->objectName(), QStringLiteral("engineMain"));
    delegate.handleLaunchAgain({ QStringLiteral("kelvra://import-remote-profile?url=https%3A%2F%2Fexample.com#Office") });
    // The same pointer shows that the link went to the open engine window and did not make a
    // second one.
    EXPECT_EQ(fixture.scene().engineWindow(), engine);
    ASSERT_TRUE(engine->model().importRemoteProfile());
    // The name comes from the link's fragment, the part after the hash sign, and not from the
    // encoded url parameter.
    EXPECT_EQ(engine->model().importRemoteProfile()->name, QStringLiteral("Office"));
}

} // namespace
} // namespace kelvra::test
