#pragma once
// One SSH-capable Tailscale peer offered for quick connect. Entries are told apart by
// endpoint tag and stable ID, so two peers without a DNS name never collide.

#include "Library/storage/TailscaleSSHPresentedSession.h"

#include <QString>
#include <QStringList>

namespace kelvra {

struct TailscaleSSHPeerEntry {
    QString endpointTag;
    QString hostName;
    // The peer's first Tailscale address.
    QString address;
    QString peerStableID;
    QStringList sshHostKeys;

    bool operator==(const TailscaleSSHPeerEntry&) const = default;

    QString id() const { return endpointTag + QLatin1Char('\n') + peerStableID; }
    // A session to this peer by the quick-connect rule.
    QCoro::Task<TailscaleSSHPresentedSession> createSession() const
    {
        return TailscaleSSHPresentedSession::quickConnect(endpointTag, hostName, address, peerStableID, sshHostKeys);
    }
};

} // namespace kelvra
