#include "MacLibrary/ApplicationDelegate.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/foundation/KelvraWheelGuard.h"
#include "ApplicationLibrary/profiles/ProfileUpdateTask.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosure.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/Error.h"
#include "Library/core/FilePath.h"
#include "Library/core/NativeCrashReporter.h"
#include "Library/core/SystemLog.h"
#include "Library/core/TerminationSignals.h"
#include "Library/core/Variant.h"
#include "Library/engine/ZovavuLocale.h"
#include "Library/engine/ZovavuSetup.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ReportArchive.h"
#include "Library/storage/SharedPreferences.h"
#include "MacLibrary/KelvraMainWindowAnchor.h"
#include "MacLibrary/MacApplication.h"
#include "MacLibrary/MainView.h"

#include <QApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

namespace kelvra {
namespace {

const SystemLog kApplicationDelegateLog("Application");
const QString kSetupErrorPrefix = QStringLiteral("application setup error: ");

} // namespace

ApplicationDelegate::LaunchEnvironment ApplicationDelegate::LaunchEnvironment::standard()
{
    LaunchEnvironment environment;
    environment.scheduleProfileUpdates = [] { return ProfileUpdateTask::configure(); };
    environment.startedByUser = []() -> QCoro::Task<bool> { co_return co_await SharedPreferences::startedByUser.getAsync(); };
    environment.loadConfiguration = []() -> QCoro::Task<ExtensionProfile*> { co_return co_await ExtensionProfile::load(); };
    environment.connect = [](ExtensionProfile::Preparation preparation) -> QCoro::Task<void> {
        co_await ExtensionProfile::connect(std::move(preparation));
    };
    environment.reconnectObstacle = []() -> std::optional<QString> {
        const auto prepared = KelvraTunnelStateStore::shared().prepared();
        if (!prepared || prepared->ownerID != KelvraAccountStore::shared().accountOwnerID()) {
            return QStringLiteral("no profile is prepared for the signed-in account");
        }
        if (!KelvraVPNDisclosure::accepted()) {
            return QStringLiteral("the VPN disclosure is not accepted");
        }
        return std::nullopt;
    };
    return environment;
}

ApplicationDelegate::ApplicationDelegate(MacApplication& application, LaunchEnvironment environment, QObject* parent)
    : QObject(parent), m_application(application), m_environment(std::move(environment))
{
}

ApplicationDelegate::~ApplicationDelegate() = default;

void ApplicationDelegate::applicationDidFinishLaunching(const LaunchArguments& arguments)
{
    // Under the report root, where the crash list of the engine window reads them.
    NativeCrashReporter::installForCurrentProcess(QStringLiteral("Application"), ReportArchive::reportRoot());
    kApplicationDelegateLog.info(QStringLiteral("Here I stand"));
    setUpEngine();
    removeStaleShareFiles();

    // The program keeps running in the tray when its last window closes; it ends only when
    // something ends it: Quit, a close without a tray, or the desktop's signal to end.
    QApplication::setQuitOnLastWindowClosed(false);
    // Scrolling a page never changes a value under the pointer.
    KelvraWheelGuard::install();
    QPointer<MacApplication> application(&m_application);
    TerminationSignals::install(this, [application] {
        if (application) {
            application->terminate();
        }
    });

    DesktopNotifications::Environment notifications;
    notifications.fallback = [application](const QString& title, const QString& body) {
        if (application && application->statusItem() && application->trayItemVisible()) {
            application->statusItem()->showMessage(title, body);
        } else {
            kApplicationDelegateLog.info(QStringLiteral("notification: %1: %2").arg(title, body));
        }
    };
    m_notifications = new DesktopNotifications(std::move(notifications), this);
    m_application.setNotifications(m_notifications);

    m_launchedAsLoginItem = arguments.launchedAtLogin;

    // The tray item is made now, window shown or not: it is the only way back to a program
    // that starts hidden.
    m_application.mainWindow();
    m_application.startUp();

    m_startedHidden = decideHiddenStart(m_launchedAsLoginItem);
    if (!m_startedHidden) {
        m_application.setActivationPolicy(MacApplication::ActivationPolicy::regular);
        showMainWindow();
    }
    launchTask(m_launchedAsLoginItem);
    handleArguments(arguments);
}

void ApplicationDelegate::setUpEngine()
{
    try {
        ZovavuSetupOptions options;
        options.basePath = FilePath::sharedDirectory();
        options.workingPath = FilePath::workingDirectory();
        options.tempPath = FilePath::cacheDirectory();
        options.crashReportSource = QStringLiteral("Application");
        if (const auto error = ZovavuSetup(options)) {
            kApplicationDelegateLog.error(QStringLiteral("setup service error: ") + error->description());
        }
    } catch (const std::exception& error) {
        kApplicationDelegateLog.error(QStringLiteral("setup service error: ") + describeError(error));
    }
    if (const auto error = ZovavuSetLocale(QLocale::system().name())) {
        kApplicationDelegateLog.error(QStringLiteral("failed to set locale: ") + error->description());
    }
}

QCoro::Task<void> ApplicationDelegate::removeStaleShareFiles()
{
    // Copies of profiles made for sharing are only needed while the sharing runs; a run that
    // ended before it could clean up leaves them behind. Off the main thread: the launch
    // does not wait for a folder scan. A share written meanwhile is new, so it stays.
    try {
        co_await BlockingIO::run([] { Profile::removeStaleShareFiles(); });
    } catch (const std::exception& error) {
        kApplicationDelegateLog.error(QStringLiteral("cannot clean the share folder: ") + describeError(error));
    }
}

bool ApplicationDelegate::decideHiddenStart(bool launchedAsLoginItem) const
{
    if (Variant::screenshotMode || !launchedAsLoginItem) {
        return false;
    }
    if (!SharedPreferences::menuBarExtraInBackground.get()) {
        return false;
    }
    // Hidden without a tray item the user can see, the program could not be reached. The
    // scene has just read showMenuBarExtra, and a visible tray item implies it is on.
    return m_application.trayItemVisible();
}

QCoro::Task<void> ApplicationDelegate::launchTask(bool launchedAsLoginItem)
{
    QPointer<ApplicationDelegate> self(this);
    const LaunchEnvironment environment = m_environment;
    try {
        co_await environment.scheduleProfileUpdates();
    } catch (const std::exception& error) {
        kApplicationDelegateLog.error(kSetupErrorPrefix + describeError(error));
        co_return;
    }
    if (!launchedAsLoginItem) {
        co_return;
    }
    if (!co_await environment.startedByUser()) {
        co_return;
    }
    ExtensionProfile* profile = nullptr;
    try {
        profile = co_await environment.loadConfiguration();
    } catch (const std::exception& error) {
        kApplicationDelegateLog.error(kSetupErrorPrefix + describeError(error));
        co_return;
    }
    if (!profile) {
        co_return;
    }
    // A reconnect at login may only start what the user could have started: a profile of
    // the account signed in now, after the VPN disclosure.
    if (const auto obstacle = environment.reconnectObstacle ? environment.reconnectObstacle() : std::nullopt) {
        kApplicationDelegateLog.error(kSetupErrorPrefix + *obstacle);
        co_return;
    }
    try {
        co_await environment.connect(&ApplicationDelegate::connectPreparation);
    } catch (const std::exception& error) {
        kApplicationDelegateLog.error(kSetupErrorPrefix + describeError(error));
    }
}

QCoro::Task<void> ApplicationDelegate::connectPreparation()
{
    KelvraRegionManager& regions = KelvraRegionManager::shared();
    const KelvraRoutingPolicy policy = KelvraRoutingStore::shared().policy();
    co_await regions.applyRoutingPolicy(policy);
}

bool ApplicationDelegate::handleReopen()
{
    if (m_application.hasVisibleWindows()) {
        if (QWidget* active = QApplication::activeWindow()) {
            active->raise();
            active->activateWindow();
        } else {
            showMainWindow();
        }
        return true;
    }
    m_application.setActivationPolicy(MacApplication::ActivationPolicy::regular);
    return showMainWindow();
}

void ApplicationDelegate::handleLaunchAgain(const QStringList& arguments)
{
    kApplicationDelegateLog.info(QStringLiteral("launched again; showing the window"));
    handleReopen();
    handleArguments(LaunchArguments::parse(arguments));
}

QString ApplicationDelegate::targetURL(const QString& target)
{
    // A link keeps its text; anything else is a file path (made absolute by the launch).
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(target).hasMatch() ? target : QUrl::fromLocalFile(target).toString();
}

void ApplicationDelegate::handleArguments(const LaunchArguments& arguments)
{
    // A link or a profile file is opened by the engine window, so it implies that window.
    if (!arguments.engineWindow && arguments.targets.isEmpty()) {
        return;
    }
    MainView* window = m_application.openEngineWindow();
    for (const QString& target : arguments.targets) {
        window->handleURL(targetURL(target));
    }
}

} // namespace kelvra
