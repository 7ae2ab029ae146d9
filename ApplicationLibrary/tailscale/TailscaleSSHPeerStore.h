#pragma once
// The scene's store of SSH-capable Tailscale peers and of the peers the user connects to
// without the options sheet ("quick connect"), shared by every window for the run. It
// starts empty; the Tailscale status view model fills it from every snapshot and the SSH
// options sheet changes the marks. It never reads or writes the stored marks itself.

#include "Library/storage/TailscaleSSHPeerEntry.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace kelvra {

class TailscaleSSHPeerStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<QString> quickConnectPeerIDs READ quickConnectPeerIDs WRITE setQuickConnectPeerIDs NOTIFY quickConnectPeerIDsChanged)

public:
    explicit TailscaleSSHPeerStore(QObject* parent = nullptr);

    const QList<TailscaleSSHPeerEntry>& sshPeers() const { return m_sshPeers; }
    void setSSHPeers(const QList<TailscaleSSHPeerEntry>& peers);

    // Stable identifiers of the peers connected to without the options sheet.
    QSet<QString> quickConnectPeerIDs() const { return m_quickConnectPeerIDs; }
    void setQuickConnectPeerIDs(const QSet<QString>& ids);

    // The entries of sshPeers, in their order, whose peer is marked for quick connect.
    QList<TailscaleSSHPeerEntry> quickConnectPeers() const;

Q_SIGNALS:
    void sshPeersChanged();
    void quickConnectPeerIDsChanged();

private:
    QList<TailscaleSSHPeerEntry> m_sshPeers;
    QSet<QString> m_quickConnectPeerIDs;
};

} // namespace kelvra
