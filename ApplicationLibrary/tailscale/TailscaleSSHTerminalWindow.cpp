/*
 * Builds a window around one SSH session's terminal view, keeps its File menu in step with the
 * peer store and claims a few key combinations before the terminal gets them. The menu's values
 * are taken afresh from commands() at every rebuild. Keys arrive through the application-wide
 * event filter, are judged by keyAction() and end in duplicate() or in a queued close, whose
 * closeEvent() ends the terminal session. The session is set once, at construction; without one
 * there is no root view, the menu values stay at their defaults and only the closing keys act.
 */
#include "ApplicationLibrary/tailscale/TailscaleSSHTerminalWindow.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "ApplicationLibrary/tailscale/TerminalWrapperView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QUuid>
#include <QVBoxLayout>

namespace kelvra {

TailscaleSSHTerminalWindow::TailscaleSSHTerminalWindow(std::optional<TailscaleSSHPresentedSession> session, Environment environment,
    QWidget* parent)
    : QWidget(parent), m_session(std::move(session)), m_environment(std::move(environment))
{
    setObjectName(QStringLiteral("kelvra.sshWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    m_fileMenu = m_menuBar->addMenu(KelvraBundleWords::standard(QStringLiteral("File")));
    m_fileMenu->setObjectName(QStringLiteral("kelvra.sshWindow.fileMenu"));
    layout->setMenuBar(m_menuBar);
    if (m_session) {
        setWindowTitle(m_session->hostName);
        m_root = new TerminalWrapperView(*m_session, m_environment.commandTarget, m_environment.postNotification);
        layout->addWidget(m_root);
        // Focus given to the window itself goes on to the terminal view.
        setFocusProxy(m_root);
    } else {
        layout->addStretch(1);
    }
    // The store may be absent or already destroyed. With this window as the receiver, Qt drops
    // both connections when the window goes.
    if (m_environment.peerStore) {
        connect(m_environment.peerStore, &TailscaleSSHPeerStore::sshPeersChanged, this, &TailscaleSSHTerminalWindow::rebuildMenu);
        connect(m_environment.peerStore, &TailscaleSSHPeerStore::quickConnectPeerIDsChanged, this,
            &TailscaleSSHTerminalWindow::rebuildMenu);
    }
    // The signals report later changes only, so the first menu is built here.
    rebuildMenu();
    // Application-wide, as the terminal takes every Ctrl combination before a window could
    // see it; keyAction() keeps each window to its own keys.
    qApp->installEventFilter(this);
}

TerminalCommands TailscaleSSHTerminalWindow::commands()
{
    TerminalCommands commands;
    if (!m_session) {
        return commands;
    }
    // The action can be held longer than this window lives; through the weak pointer it then does
    // nothing.
    QPointer<TailscaleSSHTerminalWindow> self(this);
    commands.newWindowAction = [self] {
        if (self) {
            self->duplicate();
        }
    };
    commands.openTerminalWindowAction = m_environment.openWindow;
    commands.currentSession = m_session;
    commands.quickConnectPeers = m_environment.peerStore ? m_environment.peerStore->quickConnectPeers() : QList<TailscaleSSHPeerEntry>();
    return commands;
}

void TailscaleSSHTerminalWindow::rebuildMenu()
{
    const TerminalCommands values = commands();
    values.build(m_fileMenu);
    // Hides the title in the menu bar when the build left no entries, so it never opens onto
    // nothing.
    m_fileMenu->menuAction()->setVisible(!m_fileMenu->isEmpty());
}

void TailscaleSSHTerminalWindow::duplicate()
{
    if (!m_session || !m_environment.openWindow) {
        return;
    }
    // Only the copy gets the fresh identifier; this window's session keeps its own, and the two
    // count as separate windows of the group.
    TailscaleSSHPresentedSession copy = *m_session;
    copy.identifier = QUuid::createUuid();
    m_environment.openWindow(copy);
}

TailscaleSSHTerminalWindow::KeyAction TailscaleSSHTerminalWindow::keyAction(const QWidget* receiver, const QKeyEvent* event) const
{
    // The filter sees the keys of every widget in the application. A dialog opened over this
    // window is its own window(), so its keys pass as well.
    if (!receiver || receiver->window() != this) {
        return KeyAction::passThrough;
    }
    // The match is exact among these four modifiers: Ctrl+Shift+Alt+W passes through. Other flags,
    // such as the keypad one, are masked out and do not matter.
    constexpr Qt::KeyboardModifiers considered = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((event->modifiers() & considered) != (Qt::ControlModifier | Qt::ShiftModifier)) {
        return KeyAction::passThrough;
    }
    switch (event->key()) {
    case Qt::Key_N:
        return m_session ? KeyAction::duplicate : KeyAction::passThrough;
    case Qt::Key_Q:
    case Qt::Key_W:
        return KeyAction::close;
    default:
        return KeyAction::passThrough;
    }
}

bool TailscaleSSHTerminalWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Qt also sends key events to the QWindow behind a widget. That object is no widget, so
    // without this check the key would be seen twice and the cast below would be invalid.
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) || !watched->isWidgetType()) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const KeyAction action = keyAction(static_cast<QWidget*>(watched), key);
    if (action == KeyAction::passThrough) {
        return QWidget::eventFilter(watched, event);
    }
    // Taken before any shortcut, so the key press that follows comes here once.
    key->accept();
    if (type == QEvent::KeyPress) {
        if (action == KeyAction::duplicate) {
            duplicate();
        } else {
            // Deferred: the key event is still being delivered to a widget of this window.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    }
    // Stops the event here, so the terminal never receives the combination as input.
    return true;
}

void TailscaleSSHTerminalWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window is what ends its session; an empty window has no root view and just
    // closes.
    if (m_root) {
        m_root->closeSession();
    }
    QWidget::closeEvent(event);
}

} // namespace kelvra
