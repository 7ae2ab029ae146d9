#pragma once
// Helpers of the SSH window tests: a session value, and a window group like the
// application's, whose windows open further windows through it.

#include "ApplicationLibrary/foundation/KelvraWindowGroup.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHTerminalWindow.h"
#include "Library/storage/TailscaleSSHPresentedSession.h"

#include <QStringList>

#include <memory>

namespace kelvra::test {

TailscaleSSHPresentedSession sshSession(const QString& hostName = QStringLiteral("build-box"),
    const QString& address = QStringLiteral("100.64.0.7"), const QString& endpointTag = QStringLiteral("ts-ep"));

struct SSHWindows {
    TailscaleSSHPeerStore peerStore;
    KelvraWindowGroup<TailscaleSSHPresentedSession> group;
    // Desktop notifications the windows asked for, "title|body".
    QStringList notifications;

    SSHWindows();

    TailscaleSSHTerminalWindow* open(const TailscaleSSHPresentedSession& session);
    QList<TailscaleSSHTerminalWindow*> windows() const;
};

} // namespace kelvra::test
