#include "MacLibrary/MacApplication.h"

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraBrandWordmark.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHTerminalWindow.h"
#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"
#include "Library/core/TimeLimit.h"
#include "Library/core/Variant.h"
#include "Library/storage/MenuBarExtraSpeedMode.h"
#include "Library/storage/SharedPreferences.h"
#include "MacLibrary/DesktopNotifications.h"
#include "MacLibrary/Editors/EditProfileContentWindow.h"
#include "MacLibrary/KelvraMainWindowAnchor.h"
#include "MacLibrary/MacApplicationCommands.h"
#include "MacLibrary/Editors/ProfileEditorWrapperView.h"
#include "MacLibrary/MainView.h"
#include "MacLibrary/WindowGeometryMemory.h"

#include <QApplication>
#include <QVBoxLayout>

namespace kelvra {
namespace {

const SystemLog kMacApplicationLog("MacApplication");

MacApplication*& sharedSlot()
{
    static MacApplication* slot = nullptr;
    return slot;
}

// A binding to one of the scene's properties; once the scene is gone it reads `fallback`.
template <typename T>
KelvraBinding<T> bindingTo(MacApplication* scene, T fallback, T (MacApplication::*read)() const, void (MacApplication::*write)(T),
    void (MacApplication::*changed)(T))
{
    QPointer<MacApplication> self(scene);
    return KelvraBinding<T>([self, fallback, read] { return self ? (self->*read)() : fallback; },
        [self, write](const T& value) {
            if (self) {
                (self->*write)(value);
            }
        },
        [self, changed](QObject* context, std::function<void()> callback) {
            return self ? QObject::connect(self.data(), changed, context, [callback](T) { callback(); }) : QMetaObject::Connection();
        });
}

// Windows the user sees as the program's: not menus, tool tips or the tray's own popups.
bool isProgramWindow(const QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

} // namespace

MacApplication::MacApplication(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_environments(new ExtensionEnvironments(this))
    , m_peerStore(new TailscaleSSHPeerStore(this))
    , m_updateManager(new UpdateManager(this))
    , m_commands(std::make_unique<MacApplicationCommands>(*this))
    , m_editorWindows(std::make_unique<KelvraWindowGroup<EditProfileContentContext>>(EditProfileContentWindow::groupName,
          EditProfileContentWindow::defaultContentSize, [](const EditProfileContentContext& context) -> QWidget* {
              return new EditProfileContentWindow(context, ProfileEditorWrapperView::factory());
          }))
    , m_sshWindows(std::make_unique<KelvraWindowGroup<TailscaleSSHPresentedSession>>(TailscaleSSHTerminalWindow::groupName,
          TailscaleSSHTerminalWindow::defaultSize,
          [this](const TailscaleSSHPresentedSession& session) -> QWidget* { return makeSSHWindow(session); }))
{
    if (!sharedSlot()) {
        sharedSlot() = this;
        KelvraWindowGroup<EditProfileContentContext>::setShared(m_editorWindows.get());
        KelvraWindowGroup<TailscaleSSHPresentedSession>::setShared(m_sshWindows.get());
    }
}

MacApplication::~MacApplication()
{
    if (sharedSlot() == this) {
        sharedSlot() = nullptr;
    }
    m_commands.reset();
    m_editorWindows.reset();
    m_sshWindows.reset();
    m_statusItem.reset();
    delete m_mainWindow.data();
    if (m_engineView) {
        delete m_engineView->window();
    }
    KelvraMainWindowAnchor::reset();
}

MacApplication* MacApplication::shared() { return sharedSlot(); }

void MacApplication::setNotifications(DesktopNotifications* notifications) { m_notifications = notifications; }

QWidget* MacApplication::makeSSHWindow(const TailscaleSSHPresentedSession& session)
{
    TailscaleSSHTerminalWindow::Environment environment;
    environment.peerStore = m_peerStore;
    // Through the group, never the window that asks: a quick connect may end after it closed.
    QPointer<MacApplication> self(this);
    environment.openWindow = [self](const TailscaleSSHPresentedSession& value) {
        if (self) {
            self->sshWindows().open(value);
        }
    };
    environment.postNotification = [self](const QString& title, const QString& body) {
        if (self && self->m_notifications) {
            [[maybe_unused]] auto posted = self->m_notifications->post(title, body);
        }
    };
    return new TailscaleSSHTerminalWindow(session, std::move(environment));
}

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
    KelvraMainWindowFrame::setContent(window, makeHomeRoot());
    m_mainWindow = window;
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

MainView* MacApplication::openEngineWindow()
{
    if (!m_engineView) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(engineWindowName);
        window->setWindowTitle(QStringLiteral("Kelvra"));
        // Closing only hides it: the next request shows the same pages again.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_engineView = new MainView(*m_environments, EngineNotifications::shared(), window);
        layout->addWidget(m_engineView);
        // Room for the sidebar and a dashboard of two card columns; then where the user left it.
        WindowGeometryMemory::attach(window, QStringLiteral("kelvra.engineWindow.geometry"), engineWindowFirstSize);
    }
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
    m_initialized = true;
    // Read at once rather than awaited: the launch decides about a hidden start right after
    // this, and may only hide the program when its tray item exists.
    // Taken from the store as they are: writing them back would only race a later change.
    const bool show = SharedPreferences::showMenuBarExtra.get();
    const int mode = int(SharedPreferences::menuBarExtraSpeedMode.get());
    if (show != m_showMenuBarExtra) {
        m_showMenuBarExtra = show;
        Q_EMIT showMenuBarExtraChanged(show);
    }
    if (mode != m_speedMode) {
        m_speedMode = mode;
        Q_EMIT menuBarExtraSpeedModeChanged(mode);
    }
    if (m_environment.makeStatusItem) {
        m_statusItem = m_environment.makeStatusItem(*m_environments);
    }
    applyShowMenuBarExtra();
    applySpeedMode();
    if (Variant::useSystemExtension) {
        QPointer<MacApplication> self(this);
        co_await m_updateManager->checkOnStartup();
        if (!self) {
            co_return;
        }
    }
}

void MacApplication::setShowMenuBarExtra(bool show)
{
    if (show == m_showMenuBarExtra) {
        return;
    }
    m_showMenuBarExtra = show;
    applyShowMenuBarExtra();
    SharedPreferences::showMenuBarExtra.setAsync(show);
    Q_EMIT showMenuBarExtraChanged(show);
}

void MacApplication::setMenuBarExtraSpeedMode(int mode)
{
    if (mode == m_speedMode) {
        return;
    }
    m_speedMode = mode;
    applySpeedMode();
    // Stored as chosen; only the display maps unknown values.
    SharedPreferences::menuBarExtraSpeedMode.setAsync(mode);
    Q_EMIT menuBarExtraSpeedModeChanged(mode);
}

KelvraEnvironmentValues MacApplication::environmentValues()
{
    return { bindingTo(this, true, &MacApplication::showMenuBarExtra, &MacApplication::setShowMenuBarExtra, &MacApplication::showMenuBarExtraChanged),
        bindingTo(this, 1, &MacApplication::menuBarExtraSpeedMode, &MacApplication::setMenuBarExtraSpeedMode,
            &MacApplication::menuBarExtraSpeedModeChanged) };
}

int MacApplication::mappedSpeedMode(qint64 stored)
{
    return int(MenuBarExtraSpeedModes::fromStored(stored));
}

void MacApplication::applyShowMenuBarExtra()
{
    if (!m_statusItem) {
        return;
    }
    if (m_showMenuBarExtra) {
        m_statusItem->show();
    } else {
        m_statusItem->hide();
    }
}

void MacApplication::applySpeedMode()
{
    if (!m_statusItem) {
        return;
    }
    m_statusItem->setSpeedMode(mappedSpeedMode(m_speedMode));
    m_statusItem->restartStatusStream();
}

bool MacApplication::trayItemVisible() const
{
    return m_showMenuBarExtra && m_statusItem && m_statusItem->isVisible();
}

QCoro::Task<void> MacApplication::quitOrClose(bool quit)
{
    QPointer<MacApplication> self(this);
    const bool inBackground = co_await SharedPreferences::menuBarExtraInBackground.getAsync();
    if (!self) {
        co_return;
    }
    if (inBackground) {
        closeMainWindowToMenuBar(quit);
        co_return;
    }
    if (quit) {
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
    QPointer<QWidget> active = QApplication::activeWindow();
    const bool mainIsActive = active && active == m_mainWindow;
    if (force || mainIsActive) {
        if (trayItemVisible()) {
            setActivationPolicy(ActivationPolicy::accessory);
        }
    }
    if (active) {
        active->close();
    }
}

void MacApplication::setActivationPolicy(ActivationPolicy policy)
{
    if (policy == m_policy) {
        return;
    }
    m_policy = policy;
    if (policy == ActivationPolicy::accessory) {
        m_hiddenByAccessory.clear();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (isProgramWindow(widget) && widget->isVisible()) {
                m_hiddenByAccessory.append(widget);
                widget->hide();
            }
        }
    } else {
        const QList<QPointer<QWidget>> hidden = std::exchange(m_hiddenByAccessory, {});
        for (const QPointer<QWidget>& widget : hidden) {
            // The main window comes back through showMainWindow(), which also activates it.
            if (widget && widget != m_mainWindow) {
                widget->show();
            }
        }
    }
    Q_EMIT activationPolicyChanged();
}

bool MacApplication::hasVisibleWindows() const
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](QWidget* widget) { return isProgramWindow(widget) && widget->isVisible(); });
}

void MacApplication::terminate()
{
    if (m_environment.terminate) {
        kMacApplicationLog.info(QStringLiteral("terminating"));
        m_environment.terminate();
        return;
    }
    // Quit, a close without a tray, a signal: whichever comes first ends the run; the
    // others arrive while it ends and must not start it again.
    if (std::exchange(m_ending, true)) {
        return;
    }
    kMacApplicationLog.info(QStringLiteral("terminating"));
    endRun();
}

QCoro::Task<void> MacApplication::endRun()
{
    // The windows go at once, so the program looks ended while the tunnel host stops.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isProgramWindow(widget)) {
            widget->hide();
        }
    }
    if (m_environment.endWithProgram) {
        const QPointer<MacApplication> self(this);
        try {
            if (!co_await awaitWithin(kEndLimit, m_environment.endWithProgram())) {
                kMacApplicationLog.warning(QStringLiteral("ending without waiting any longer for the tunnel host"));
            }
        } catch (const std::exception& error) {
            kMacApplicationLog.warning(QStringLiteral("ending: %1").arg(describeError(error)));
        }
        if (!self) {
            co_return;
        }
    }
    // Not quit(): that asks every window to close first, and the main window only hides.
    // From the event loop, so an end asked for before the loop runs still ends it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void MacApplication::openSettings() { Q_EMIT m_environments->openSettings(); }

} // namespace kelvra
