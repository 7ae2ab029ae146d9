/*
 * Rebuilds a menu from the values held in the struct and turns a chosen peer into a new session.
 * build() adds either one plain action or a submenu, depending on what otherQuickConnectPeers()
 * leaves. The handlers capture copies of the callbacks and entries, not the struct, so a click
 * does not need the struct to be still there. A click on a peer goes through quickConnect(), which
 * waits for the entry's session and then hands it to the open callback.
 */
#include "ApplicationLibrary/tailscale/TerminalCommands.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

namespace kelvra {
namespace {

// Host names are the peer's: shown as they are, so a "&" is no mnemonic.
QString menuText(QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); }

} // namespace

QList<TailscaleSSHPeerEntry> TerminalCommands::otherQuickConnectPeers() const
{
    QList<TailscaleSSHPeerEntry> peers = quickConnectPeers.value_or(QList<TailscaleSSHPeerEntry>());
    // Both the tag and the address must match, so the same address under another endpoint stays in
    // the list. Without a current session nothing is taken out.
    if (currentSession) {
        peers.removeIf([this](const TailscaleSSHPeerEntry& entry) {
            return entry.endpointTag == currentSession->endpointTag && entry.address == currentSession->peerAddress;
        });
    }
    return peers;
}

void TerminalCommands::build(QMenu* fileMenu) const
{
    fileMenu->clear();
    if (!newWindowAction) {
        return;
    }
    const QString newWindow = KelvraBundleWords::standard(QStringLiteral("New Window"));
    const QList<TailscaleSSHPeerEntry> others = otherQuickConnectPeers();
    const std::function<void()> duplicate = newWindowAction;
    if (others.isEmpty()) {
        QAction* action = fileMenu->addAction(QIcon::fromTheme(QStringLiteral("window-new")), newWindow);
        action->setObjectName(QStringLiteral("kelvra.sshWindow.newWindow"));
        action->setShortcut(newWindowShortcut);
        QObject::connect(action, &QAction::triggered, fileMenu, [duplicate] { duplicate(); });
        return;
    }
    QMenu* submenu = fileMenu->addMenu(QIcon::fromTheme(QStringLiteral("window-new")), newWindow);
    submenu->setObjectName(QStringLiteral("kelvra.sshWindow.newWindowMenu"));
    // Only the host name needs menuText(): "r&d" becomes "r&&d", which the menu shows as "r&d".
    QAction* duplicateItem = submenu->addAction(QIcon::fromTheme(QStringLiteral("edit-copy")),
        currentSession ? menuText(currentSession->hostName) : newWindow);
    duplicateItem->setObjectName(QStringLiteral("kelvra.sshWindow.duplicate"));
    duplicateItem->setShortcut(newWindowShortcut);
    QObject::connect(duplicateItem, &QAction::triggered, fileMenu, [duplicate] { duplicate(); });
    submenu->addSeparator();
    for (const TailscaleSSHPeerEntry& entry : others) {
        QAction* item = submenu->addAction(QIcon::fromTheme(QStringLiteral("utilities-terminal")), menuText(entry.hostName));
        item->setObjectName(QStringLiteral("kelvra.sshWindow.quickConnect.") + entry.id());
        // The loop's list is local to this call, so each item keeps its own copy of the entry.
        QObject::connect(item, &QAction::triggered, fileMenu, [open = openTerminalWindowAction, entry] { quickConnect(open, entry); });
    }
}

void TerminalCommands::quickConnect(std::function<void(const TailscaleSSHPresentedSession&)> open, TailscaleSSHPeerEntry entry)
{
    if (!open) {
        return;
    }
    // Copied into the frame: the menu that started it may be rebuilt or gone before the
    // session has been made.
    [[maybe_unused]] auto task = [](std::function<void(const TailscaleSSHPresentedSession&)> open, TailscaleSSHPeerEntry entry) -> QCoro::Task<void> {
        // The lambda captures nothing because its closure is gone after the first suspension,
        // while its parameters live on in the frame.
        const TailscaleSSHPresentedSession session = co_await entry.createSession();
        open(session);
    }(std::move(open), std::move(entry));
}

} // namespace kelvra
