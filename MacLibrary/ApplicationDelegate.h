#pragma once
// The launch of the application process, in the order the program relies on:
// did-finish-launching installs crash reporting, sets the engine up, turns the desktop's
// signals to end (SIGTERM, SIGINT, SIGHUP) into the scene's terminate, prepares desktop
// notifications, starts the scene (tray item included, window shown or not), decides
// between a hidden start at login and a visible one, and starts the launch task, which
// schedules the update of remote engine profiles and, after a login launch, reconnects the
// tunnel the user left running. A later launch of the program (handed over by
// SingleInstance) is the reopen: it brings the main window back. The engine window option,
// a kelvra:// link or a profile file among the arguments open the engine window, which
// handles the links and files.

#include "Library/tunnel/ExtensionProfile.h"
#include "MacLibrary/DesktopNotifications.h"
#include "MacLibrary/LaunchArguments.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class MacApplication;

class ApplicationDelegate : public QObject {
    Q_OBJECT

public:
    // What the launch task calls outside the shell; standard() binds them to the product.
    struct LaunchEnvironment {
        // Schedules the automatic update of remote engine profiles; throws when it cannot.
        std::function<QCoro::Task<void>()> scheduleProfileUpdates;
        std::function<QCoro::Task<bool>()> startedByUser;
        // The installed tunnel configuration, or null.
        std::function<QCoro::Task<ExtensionProfile*>()> loadConfiguration;
        std::function<QCoro::Task<void>(ExtensionProfile::Preparation)> connect;
        // Why a login reconnect must not connect now; none when it may.
        std::function<std::optional<QString>()> reconnectObstacle;

        static LaunchEnvironment standard();
    };

    ApplicationDelegate(MacApplication& application, LaunchEnvironment environment, QObject* parent = nullptr);
    ~ApplicationDelegate() override;

    virtual void applicationDidFinishLaunching(const LaunchArguments& arguments);

    // Runs once per process; logs every failure and never throws.
    QCoro::Task<void> launchTask(bool launchedAsLoginItem);
    // The preparation of every connect the shell starts (login reconnect, tray switch):
    // the routing store's current policy applied through the region manager. Throws its
    // error, which stops the connect.
    static QCoro::Task<void> connectPreparation();

    // A later launch: the reopen, then what its arguments ask for.
    void handleLaunchAgain(const QStringList& arguments);
    // Brings the program back when it shows no window; false when the window could not be
    // shown (nothing else does it then).
    bool handleReopen();

    bool launchedAsLoginItem() const { return m_launchedAsLoginItem; }
    bool startedHidden() const { return m_startedHidden; }
    DesktopNotifications* notifications() const { return m_notifications; }
    MacApplication& application() const { return m_application; }

    // A launch argument as the engine window opens it: a link as it is, a file path as a
    // file URL.
    static QString targetURL(const QString& target);

protected:
    void setUpEngine();
    static QCoro::Task<void> removeStaleShareFiles();
    bool decideHiddenStart(bool launchedAsLoginItem) const;
    void handleArguments(const LaunchArguments& arguments);

    MacApplication& m_application;
    LaunchEnvironment m_environment;
    QPointer<DesktopNotifications> m_notifications;
    bool m_launchedAsLoginItem = false;
    bool m_startedHidden = false;
};

} // namespace kelvra
