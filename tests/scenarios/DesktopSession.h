#pragma once
// A Linux desktop as its users have it, for one test: an X server of its own (Xvfb), the
// openbox window manager, and xfce4-panel along the top edge with a task list and a
// notification area that hosts StatusNotifierItems (the tray), on a D-Bus session of their
// own. The panel's configuration is the test's own, in a private XDG_CONFIG_HOME, and the bus
// starts no service but the panel's settings store, so nothing of the machine's desktop (its
// keyring, its settings) comes into play and tests running side by side never share a tray.
//
// Programs started with environment() run on this desktop. Windows are read as the window
// manager and the task list read them (xprop, xwininfo), keys go to the focused window as a
// keyboard types them (xdotool), and the screen is grabbed as shown (import).

#include <QByteArray>
#include <QDBusConnection>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace kelvra::test {

class VirtualDisplay;

// A top-level window as the window manager sees it. The lists hold the atoms without their
// prefix: types "DIALOG", "NORMAL"; states "MODAL", "MAXIMIZED_VERT"; allowed actions
// "MAXIMIZE_HORZ", "MINIMIZE", "CLOSE".
struct DesktopWindow {
    QString id; // "0x1a00007"
    QString title; // _NET_WM_NAME
    QString transientFor; // the window of WM_TRANSIENT_FOR, or empty
    QStringList types; // _NET_WM_WINDOW_TYPE
    QStringList states; // _NET_WM_STATE
    QStringList allowedActions; // _NET_WM_ALLOWED_ACTIONS
    qint64 pid = 0; // _NET_WM_PID
    QRect client; // the window's own area on the screen
    QRect frame; // with the frame the window manager draws around it

    bool is(const QString& type) const { return types.contains(type); }
    bool has(const QString& state) const { return states.contains(state); }
    bool allows(const QString& action) const { return allowedActions.contains(action); }
};

class DesktopSession {
public:
    struct Options {
        QSize screen { 1600, 1000 };
        // Without the panel: a window manager alone, no tray host.
        bool panel = true;
    };

    explicit DesktopSession(Options options);
    DesktopSession() : DesktopSession(Options {}) { }
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Whether every program the desktop needs is installed.
    static bool available();
    // Whether it all came up; failure() says what did not.
    bool isReady() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

    QString display() const;
    QSize screenSize() const { return m_options.screen; }
    // The screen less the panel (_NET_WORKAREA): where windows belong.
    QRect workArea() const;
    // The desktop's session bus, for a look at the tray's watcher.
    QDBusConnection bus() const;
    // For a program started on this desktop (the X platform, this display and bus).
    QProcessEnvironment environment() const;

    // The windows the window manager manages (_NET_CLIENT_LIST), in the order it mapped them;
    // only those of the process `pid` when one is given.
    QList<DesktopWindow> windows(qint64 pid = 0) const;
    std::optional<DesktopWindow> window(const QString& id) const;
    // The window with the keyboard focus (_NET_ACTIVE_WINDOW).
    std::optional<DesktopWindow> activeWindow() const;
    // Raises `id` and gives it the focus, as a click on its title does.
    bool activate(const QString& id) const;
    // Types keys, in xdotool's names ("Tab", "shift+Tab", "Return", "ctrl+q"), into the
    // window that has the focus.
    bool pressKeys(const QStringList& keys) const;

    // The screen as shown now; null when it could not be read.
    QImage grab() const;
    // The same, kept as test-output/scenarios/<name>.png.
    QImage keepScreen(const QString& name) const;

    // Runs an X tool on this display; its standard output, or empty when it failed.
    QString run(const QString& program, const QStringList& arguments) const;

private:
    // Runs an X tool on this display; its standard output, or none when it failed.
    std::optional<QByteArray> tool(const QString& program, const QStringList& arguments) const;
    bool startBus();
    bool startWindowManager();
    bool startPanel();
    bool writeFile(const QString& relative, const QByteArray& content) const;
    QProcessEnvironment desktopEnvironment() const;

    Options m_options;
    QString m_failure;
    QTemporaryDir m_home;
    std::unique_ptr<VirtualDisplay> m_screen;
    QProcess m_bus;
    QString m_busAddress;
    QString m_busName;
    QProcess m_windowManager;
    QProcess m_panel;
};

} // namespace kelvra::test
