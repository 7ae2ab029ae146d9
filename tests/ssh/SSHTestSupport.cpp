/*
 * Makes session values and a window group for the SSH tests. The group's factory gives each
 * terminal window hooks that lead back into SSHWindows: further windows open through the same
 * group, and notifications are collected as text.
 */
#include "tests/ssh/SSHTestSupport.h"

#include <QUuid>

namespace kelvra::test {

TailscaleSSHPresentedSession sshSession(const QString& hostName, const QString& address, const QString& endpointTag)
{
    // Each call makes a new id, so two sessions with equal arguments are still different values.
    return { QUuid::createUuid(), endpointTag, hostName, address, QStringLiteral("ops"), QStringLiteral("xterm-256color"),
        { QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIExample") }, true };
}

SSHWindows::SSHWindows()
    : group(TailscaleSSHTerminalWindow::groupName, TailscaleSSHTerminalWindow::defaultSize,
          [this](const TailscaleSSHPresentedSession& session) -> QWidget* {
              TailscaleSSHTerminalWindow::Environment environment;
              environment.peerStore = &peerStore;
              environment.openWindow = [this](const TailscaleSSHPresentedSession& value) { group.open(value); };
              environment.postNotification = [this](const QString& title, const QString& body) {
                  notifications.append(title + QLatin1Char('|') + body);
              };
              return new TailscaleSSHTerminalWindow(session, std::move(environment));
          })
{
}

TailscaleSSHTerminalWindow* SSHWindows::open(const TailscaleSSHPresentedSession& session)
{
    // The cast holds because the factory above makes no other kind of window.
    return static_cast<TailscaleSSHTerminalWindow*>(group.open(session));
}

QList<TailscaleSSHTerminalWindow*> SSHWindows::windows() const
{
    QList<TailscaleSSHTerminalWindow*> all;
    for (QWidget* window : group.windows()) {
        all.append(static_cast<TailscaleSSHTerminalWindow*>(window));
    }
    return all;
}

} // namespace kelvra::test
