/*
 * Builds and holds together what one run of the program shares: the environments, the tray item,
 * the main and engine windows, and the way the program ends. Both windows are made on first
 * request and kept when closed; the main window is also handed to the anchor, whose close policy
 * asks back here whether a tray item is visible. Quit and Close pass through quitOrClose, which
 * either hides the program to the tray or ends it, depending on a stored preference. Most other
 * methods only forward to the part that does the work.
 */
#include "MacLibrary/MacApplication.h"

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraBrandWordmark.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "Library/core/SharedInstance.h"
#include "Library/core/Variant.h"
#include "Library/storage/SharedPreferences.h"
#include "MacLibrary/KelvraMainWindowAnchor.h"
#include "MacLibrary/MacApplicationCommands.h"
#include "MacLibrary/MacApplicationEnd.h"
#include "MacLibrary/MacApplicationTray.h"
#include "MacLibrary/MainView.h"
#include "MacLibrary/MainViewModel.h"
#include "MacLibrary/ProgramWindows.h"
#include "MacLibrary/WindowGeometryMemory.h"

#include <QApplication>
#include <QVBoxLayout>

namespace kelvra {
namespace {

// A binding to one of the scene's properties; once the scene is gone it reads `fallback`.
template <typename T>
KelvraBinding<T> bindingTo(MacApplication* scene, T fallback, T (MacApplication::*read)() const, void (MacApplication::*write)(T),
    void (MacApplication::*changed)(T))
{
    // The binding may outlive the scene, so each of its three functions checks this guard: a read
    // then gives `fallback`, a write does nothing and a subscription returns an empty connection.
    QPointer<MacApplication> self(scene);
    return KelvraBinding<T>([self, fallback, read] { return self ? (self->*read)() : fallback; },
        [self, write](const T& value) {
            if (self) {
                (self->*write)(value);
            }
        },
        [self, changed](QObject* context, std::function<void()> callback) {
            // The signal's value is dropped, so a callback that needs it reads the binding again.
            // The connection ends with `context` or with the scene, whichever goes first.
            return self ? QObject::connect(self.data(), changed, context, [callback](T) { callback(); }) : QMetaObject::Connection();
        });
}

} // namespace

// Members are initialised in the order the class declares them, so m_environment is filled before
// the tray and the end move their functions out of it. Those three functions must not be used
// through m_environment afterwards; makeContent and enginePages stay there for later. m_peerStore
// likewise has to be declared before m_windowGroups, which takes it.
MacApplication::MacApplication(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_environments(new ExtensionEnvironments(this))
    , m_peerStore(new TailscaleSSHPeerStore(this))
    , m_updateManager(new UpdateManager(this))
    , m_tray(new MacApplicationTray(std::move(m_environment.makeStatusItem), this))
    , m_end(new MacApplicationEnd(std::move(m_environment.terminate), std::move(m_environment.endWithProgram), this))
    , m_commands(std::make_unique<MacApplicationCommands>(*this))
    , m_windowGroups(std::make_unique<MacApplicationWindowGroups>(m_peerStore))
{
    connect(m_tray, &MacApplicationTray::showMenuBarExtraChanged, this, &MacApplication::showMenuBarExtraChanged);
    connect(m_tray, &MacApplicationTray::speedModeChanged, this, &MacApplication::menuBarExtraSpeedModeChanged);
}

// The commands hold a reference to this scene and go first. The windows are top-level without a
// parent, so they are deleted by hand, and here, while the environments their contents were built
// with still exist: those are children of this object and go only in QObject's destructor. The
// anchor is reset last, which drops its callbacks into this scene.
MacApplication::~MacApplication()
{
    m_commands.reset();
    m_windowGroups->close();
    m_tray->drop();
    delete m_mainWindow.data();
    if (m_engineView) {
        delete m_engineView->window();
    }
    KelvraMainWindowAnchor::reset();
}

MacApplication* MacApplication::shared() { return SharedInstance<MacApplication>::find(); }

void MacApplication::setNotifications(DesktopNotifications* notifications) { m_windowGroups->setNotifications(notifications); }

QWidget* MacApplication::mainWindow()
{
    if (!m_mainWindow) {
        openMainWindow();
    }
    return m_mainWindow;
}

QWidget* MacApplication::openMainWindow()
{
    if (m_mainWindow) {
        return m_mainWindow;
    }
    QWidget* window = KelvraMainWindowFrame::make();
    // m_mainWindow is still null while the content is built, so makeContent must not call
    // mainWindow(): that would start building another window.
    KelvraMainWindowFrame::setContent(window, makeHomeRoot());
    m_mainWindow = window;
    // The anchor keeps these callbacks in static state, so they guard against a scene that is
    // gone: the opener then returns null and the end does nothing.
    QPointer<MacApplication> self(this);
    KelvraMainWindowAnchor::adoptWindow(window, [self]() -> QWidget* { return self ? self->openMainWindow() : nullptr; },
        { [self] { return !self || !self->trayItemVisible(); }, [self] {
             if (self) {
                 self->terminate();
             }
         } });
    return window;
}

MainView* MacApplication::engineWindow() const { return m_engineView; }

QString MacApplication::engineWindowTitle(NavigationPage page)
{
    // A page titled "Logs" gives "Logs — Kelvra".
    return NavigationPages::title(page) + QStringLiteral(" \u2014 Kelvra");
}

MainView* MacApplication::openEngineWindow()
{
    if (!m_engineView) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(engineWindowName);
        // Closing only hides it: the next request shows the same pages again.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // qFatal ends the process, so enginePages has to be set before the first request for this
        // window.
        if (!m_environment.enginePages) {
            qFatal("the engine window was asked for before start-up gave it its pages");
        }
        m_engineView = new MainView(*m_environments, EngineNotifications::shared(), *m_environment.enginePages, window);
        layout->addWidget(m_engineView);
        // Told apart from the product's window in a task list: the page it shows, then the program.
        const auto title = [window](NavigationPage page) { window->setWindowTitle(engineWindowTitle(page)); };
        // Called once by hand because the signal tells only later changes of the selection.
        title(m_engineView->model().selection());
        connect(&m_engineView->model(), &MainViewModel::selectionChanged, window, title);
        // Room for the sidebar and a dashboard of two card columns; then where the user left it.
        WindowGeometryMemory::attach(window, QStringLiteral("kelvra.engineWindow.geometry"), engineWindowFirstSize);
    }
    // The view lives inside the window made above, so window() finds that window again on later
    // calls and no second pointer is needed.
    QWidget* window = m_engineView->window();
    window->show();
    window->raise();
    window->activateWindow();
    return m_engineView;
}

QWidget* MacApplication::makeHomeRoot()
{
    if (m_environment.makeContent) {
        return m_environment.makeContent(*m_environments);
    }
    // A scene without the product's screens (the shell's own tests) shows the product's
    // background and wordmark.
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("kelvra.home.placeholder"));
    KelvraAppBackground::attach(root);
    auto* layout = new QVBoxLayout(root);
    auto* wordmark = new KelvraBrandWordmark(44, KelvraColors::textPrimary(), 0.5, KelvraBrandWordmark::Style::Home, root);
    wordmark->setObjectName(QStringLiteral("kelvra.home.wordmark"));
    layout->addStretch(1);
    layout->addWidget(wordmark, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return root;
}

QCoro::Task<void> MacApplication::startUp()
{
    if (m_initialized) {
        co_return;
    }
    // Set before the first co_await, so a second call made while the update check is still running
    // returns at once.
    m_initialized = true;
    // Read at once rather than awaited: the launch decides about a hidden start right after
    // this, and may only hide the program when its tray item exists.
    m_tray->start(*m_environments);
    if (Variant::useSystemExtension) {
        QPointer<MacApplication> self(this);
        // The scene may be destroyed while this waits, so no member may be touched after it
        // without checking `self`.
        co_await m_updateManager->checkOnStartup();
        if (!self) {
            co_return;
        }
    }
}

bool MacApplication::showMenuBarExtra() const { return m_tray->showMenuBarExtra(); }

void MacApplication::setShowMenuBarExtra(bool show) { m_tray->setShowMenuBarExtra(show); }

MenuBarExtraSpeedMode MacApplication::menuBarExtraSpeedMode() const { return m_tray->speedMode(); }

void MacApplication::setMenuBarExtraSpeedMode(MenuBarExtraSpeedMode mode) { m_tray->setSpeedMode(mode); }

KelvraEnvironmentValues MacApplication::environmentValues()
{
    // The fallbacks, a shown tray item and two lines, are what a screen reads once the scene is
    // gone.
    return { bindingTo(this, true, &MacApplication::showMenuBarExtra, &MacApplication::setShowMenuBarExtra, &MacApplication::showMenuBarExtraChanged),
        bindingTo(this, MenuBarExtraSpeedMode::twoLines, &MacApplication::menuBarExtraSpeedMode, &MacApplication::setMenuBarExtraSpeedMode,
            &MacApplication::menuBarExtraSpeedModeChanged) };
}

StatusItem* MacApplication::statusItem() const { return m_tray->statusItem(); }

bool MacApplication::trayItemVisible() const { return m_tray->itemVisible(); }

QCoro::Task<void> MacApplication::quitOrClose(bool quit)
{
    QPointer<MacApplication> self(this);
    // Read afresh for each command, so a changed preference counts from the next Quit or Close.
    // The scene may be gone when the answer arrives.
    const bool inBackground = co_await SharedPreferences::menuBarExtraInBackground.getAsync();
    if (!self) {
        co_return;
    }
    if (inBackground) {
        closeMainWindowToMenuBar(quit);
        co_return;
    }
    if (quit) {
        // With the background preference off, Quit ends the program, while Close reaches only the
        // active window and does nothing when there is none.
        terminate();
    } else if (QWidget* active = QApplication::activeWindow()) {
        active->close();
    }
}

void MacApplication::closeMainWindowToMenuBar(bool force)
{
    // Without a tray item the user can see, hiding would leave a program nobody can reach.
    if (force && !trayItemVisible()) {
        terminate();
        return;
    }
    // Taken before the policy changes, because becoming an accessory hides the windows and none
    // may be active afterwards.
    QPointer<QWidget> active = QApplication::activeWindow();
    const bool mainIsActive = active && active == m_mainWindow;
    // With force false and the engine window active, the policy stays as it is and only that
    // window is closed. With the main window active but no visible tray item, the policy also
    // stays, and the close below reaches the interceptor, whose policy ends the program.
    if (force || mainIsActive) {
        if (trayItemVisible()) {
            setActivationPolicy(ActivationPolicy::accessory);
        }
    }
    if (active) {
        active->close();
    }
}

MacApplication::ActivationPolicy MacApplication::activationPolicy() const
{
    return m_activation.isAccessory() ? ActivationPolicy::accessory : ActivationPolicy::regular;
}

void MacApplication::setActivationPolicy(ActivationPolicy policy)
{
    // The main window is passed along with the wanted state, and the signal goes out only when
    // setAccessory returns true.
    if (m_activation.setAccessory(policy == ActivationPolicy::accessory, m_mainWindow)) {
        Q_EMIT activationPolicyChanged();
    }
}

bool MacApplication::hasVisibleWindows() const { return !ProgramWindows::visible().isEmpty(); }

void MacApplication::terminate() { m_end->terminate(); }

bool MacApplication::isEnding() const { return m_end->isEnding(); }

// Nothing is opened here: the request goes out as a signal of the shared environments, for whoever
// is connected to it.
void MacApplication::openSettings() { Q_EMIT m_environments->openSettings(); }

} // namespace kelvra
