/*
 * Keeps the peer list and the marked identifiers apart, announces each replacement, and joins the
 * two when asked.
 */
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"

namespace kelvra {

TailscaleSSHPeerStore::TailscaleSSHPeerStore(QObject* parent) : QObject(parent) {}

void TailscaleSSHPeerStore::setSSHPeers(const QList<TailscaleSSHPeerEntry>& peers)
{
    m_sshPeers = peers;
    Q_EMIT sshPeersChanged();
}

void TailscaleSSHPeerStore::setQuickConnectPeerIDs(const QSet<QString>& ids)
{
    m_quickConnectPeerIDs = ids;
    Q_EMIT quickConnectPeerIDsChanged();
}

QList<TailscaleSSHPeerEntry> TailscaleSSHPeerStore::quickConnectPeers() const
{
    QList<TailscaleSSHPeerEntry> marked;
    for (const TailscaleSSHPeerEntry& entry : m_sshPeers) {
        // A mark whose peer is not listed adds nothing: with peers A and B and marks B and C, the
        // result is B.
        if (m_quickConnectPeerIDs.contains(entry.peerStableID)) {
            marked.append(entry);
        }
    }
    return marked;
}

} // namespace kelvra
