#pragma once
// The SSH connect menu of the tools page's endpoint rows: every SSH-capable peer of every
// endpoint, each row offering all of them. A candidate is its endpoint and peer, so a peer
// that two endpoints report is offered once through each.

#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"

#include <QList>
#include <QString>

#include <functional>

class QMenu;

namespace kelvra {

struct SSHPeerInfo {
    TailscalePeerData peer;
    QString endpointTag;

    // Endpoint tag and peer stable ID.
    QString id() const { return TailscaleStatusRecords::rowID(endpointTag, peer); }
};

namespace ToolsSSHMenu {

// Online peers with host keys and an address, in endpoint, user-group and peer order.
QList<SSHPeerInfo> sshPeerInfos(const QList<TailscaleEndpointData>& endpoints);
// One "Connect via SSH" entry for a single candidate, a section of host names for more,
// nothing for none.
void fill(QMenu* menu, const QList<SSHPeerInfo>& candidates, const std::function<void(const SSHPeerInfo&)>& connectTo);

} // namespace ToolsSSHMenu

} // namespace kelvra
