#pragma once
// The application's scene: the one main window ("main", the product's home screen), the
// state every window shares for the run (ExtensionEnvironments, the SSH peer store, the
// update manager), the two tray preferences as notifying properties, the tray item made
// once at start-up, and the policy of Quit and Close.
//
// The program is "regular" while it shows windows and an "accessory" (tray only) after it
// was hidden to the tray: becoming an accessory hides every top-level window, becoming
// regular again shows the ones it hid. A front over its parts: the tray item and its
// preferences (MacApplicationTray), the activation (MacApplicationActivation), the end of
// the program (MacApplicationEnd) and the window groups. Main thread only.

#include "ApplicationLibrary/engine/NavigationPage.h"
#include "ApplicationLibrary/foundation/KelvraBinding.h"
#include "ApplicationLibrary/foundation/UpdateManager.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "Library/storage/MenuBarExtraSpeedMode.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "MacLibrary/MacApplicationActivation.h"
#include "MacLibrary/MacApplicationWindowGroups.h"
#include "MacLibrary/StatusItem.h"
#include "MacLibrary/KelvraMainWindowFrame.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class DesktopNotifications;
class EngineWindowPages;
class MacApplicationCommands;
class MacApplicationEnd;
class MacApplicationTray;
class MainView;

class MacApplication : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showMenuBarExtra READ showMenuBarExtra WRITE setShowMenuBarExtra NOTIFY showMenuBarExtraChanged)
    Q_PROPERTY(kelvra::MenuBarExtraSpeedMode menuBarExtraSpeedMode READ menuBarExtraSpeedMode WRITE setMenuBarExtraSpeedMode NOTIFY
            menuBarExtraSpeedModeChanged)
    Q_PROPERTY(kelvra::MacApplication::ActivationPolicy activationPolicy READ activationPolicy NOTIFY activationPolicyChanged)

public:
    enum class ActivationPolicy { regular, accessory };
    Q_ENUM(ActivationPolicy)

    struct Environment {
        // Makes the tray item (StatusBarController) once per run; empty: no tray item.
        std::function<std::unique_ptr<StatusItem>(ExtensionEnvironments&)> makeStatusItem;
        // Ends the program; empty: the windows go at once, what ends with the program is
        // awaited (for MacApplicationEnd::kEndLimit at the most) and the event loop ends with status 0.
        std::function<void()> terminate;
        // What must not outlive the program (the tunnel host); empty: nothing.
        std::function<QCoro::Task<void>()> endWithProgram;
        // The main window's content (the home screen under the set-up gate); empty: the
        // product's background and wordmark.
        std::function<QWidget*(ExtensionEnvironments&)> makeContent;
        // The builder of the engine window's pages from other areas, living as long as the
        // scene; the engine window never opens without one.
        EngineWindowPages* enginePages = nullptr;
    };

    static inline const QString mainWindowName = KelvraMainWindowFrame::name;
    static inline const QString engineWindowName = QStringLiteral("engineMain");
    static constexpr QSize defaultSize = KelvraMainWindowFrame::defaultSize;
    static constexpr QSize minimumSize = KelvraMainWindowFrame::minimumSize;
    static constexpr QSize engineWindowFirstSize { 1000, 720 };

    explicit MacApplication(Environment environment, QObject* parent = nullptr);
    ~MacApplication() override;

    // The scene of this run (the one app/ built and installed, SharedScene), or null.
    static MacApplication* shared();

    ExtensionEnvironments& environments() const { return *m_environments; }
    TailscaleSSHPeerStore& peerStore() const { return *m_peerStore; }
    // Where the terminal windows' desktop notifications go; none: they are dropped.
    void setNotifications(DesktopNotifications* notifications);
    UpdateManager& updateManager() const { return *m_updateManager; }
    // The profile-content editor windows, one per context.
    KelvraWindowGroup<EditProfileContentContext>& editorWindows() const { return m_windowGroups->editorWindows(); }
    // The SSH terminal windows, one per session value.
    KelvraWindowGroup<TailscaleSSHPresentedSession>& sshWindows() const { return m_windowGroups->sshWindows(); }

    // The main window, made on first use (hidden until shown).
    QWidget* mainWindow();
    bool isInitialized() const { return m_initialized; }
    // The engine window (one per run), made on first use, shown and brought forward.
    MainView* openEngineWindow();
    // The engine window's content, or null while none was opened.
    MainView* engineWindow() const;
    // The engine window's title while it shows `page`: the page's title and the program's name.
    static QString engineWindowTitle(NavigationPage page);

    // Loads the tray preferences, makes the tray item and applies them; runs once per
    // process (a second call returns at once). The reads are synchronous, so the tray item
    // exists when the call returns even though the call is a coroutine.
    QCoro::Task<void> startUp();

    bool showMenuBarExtra() const;
    void setShowMenuBarExtra(bool show);
    MenuBarExtraSpeedMode menuBarExtraSpeedMode() const;
    void setMenuBarExtraSpeedMode(MenuBarExtraSpeedMode mode);

    // The tray preferences as the main window's screens read and change them.
    KelvraEnvironmentValues environmentValues();

    StatusItem* statusItem() const;
    // A tray item the user can see: the only way back to a program without windows.
    bool trayItemVisible() const;

    // Quit and Close while the tray item is on (the commands' actions).
    QCoro::Task<void> quitOrClose(bool quit);
    // Hides the program to the tray: with `force`, or when the main window is the active
    // one, every window goes; then the window that was active gets a close.
    void closeMainWindowToMenuBar(bool force);

    ActivationPolicy activationPolicy() const;
    void setActivationPolicy(ActivationPolicy policy);
    bool hasVisibleWindows() const;
    // Ends the program; later calls while it ends change nothing.
    void terminate();
    bool isEnding() const;
    // The Settings command.
    void openSettings();

Q_SIGNALS:
    void showMenuBarExtraChanged(bool show);
    void menuBarExtraSpeedModeChanged(kelvra::MenuBarExtraSpeedMode mode);
    void activationPolicyChanged();

private:
    QWidget* openMainWindow();
    QWidget* makeHomeRoot();

    Environment m_environment;
    ExtensionEnvironments* m_environments;
    TailscaleSSHPeerStore* m_peerStore;
    UpdateManager* m_updateManager;
    MacApplicationTray* m_tray;
    MacApplicationEnd* m_end;
    std::unique_ptr<MacApplicationCommands> m_commands;
    std::unique_ptr<MacApplicationWindowGroups> m_windowGroups;
    MacApplicationActivation m_activation;
    QPointer<QWidget> m_mainWindow;
    QPointer<MainView> m_engineView;
    bool m_initialized = false;
};

} // namespace kelvra
