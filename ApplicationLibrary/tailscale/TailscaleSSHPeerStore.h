#pragma once
// The scene's store of SSH-capable Tailscale peers and of the peers the user connects to
// without the options sheet ("quick connect"), shared by every window for the run. It
// starts empty; the Tailscale pages fill it.

#include <QObject>
#include <QSet>
#include <QString>

namespace kelvra {

class TailscaleSSHPeerStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<QString> quickConnectPeerIDs READ quickConnectPeerIDs WRITE setQuickConnectPeerIDs NOTIFY quickConnectPeerIDsChanged)

public:
    explicit TailscaleSSHPeerStore(QObject* parent = nullptr);

    // Stable identifiers of the peers connected to without the options sheet.
    QSet<QString> quickConnectPeerIDs() const { return m_quickConnectPeerIDs; }
    void setQuickConnectPeerIDs(const QSet<QString>& ids);

Q_SIGNALS:
    void quickConnectPeerIDsChanged();

private:
    QSet<QString> m_quickConnectPeerIDs;
};

} // namespace kelvra
