#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"

namespace kelvra {

TailscaleSSHPeerStore::TailscaleSSHPeerStore(QObject* parent) : QObject(parent) {}

void TailscaleSSHPeerStore::setQuickConnectPeerIDs(const QSet<QString>& ids)
{
    if (ids != m_quickConnectPeerIDs) {
        m_quickConnectPeerIDs = ids;
        Q_EMIT quickConnectPeerIDsChanged();
    }
}

} // namespace kelvra
