/*
 * Flattens the Tailscale endpoints into one list of SSH candidates, and turns such a list into
 * menu entries that hand the chosen candidate to a callback. The two steps share no state, so the
 * list can be had without building a menu.
 */
#include "ApplicationLibrary/tools/ToolsSSHMenu.h"

#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QMenu>

namespace kelvra::ToolsSSHMenu {

QList<SSHPeerInfo> sshPeerInfos(const QList<TailscaleEndpointData>& endpoints)
{
    QList<SSHPeerInfo> candidates;
    for (const TailscaleEndpointData& endpoint : endpoints) {
        for (const TailscaleUserGroupData& group : endpoint.userGroups) {
            for (const TailscalePeerData& peer : group.peers) {
                if (TailscaleStatusRecords::offersSSH(peer)) {
                    candidates.append(SSHPeerInfo { peer, endpoint.endpointTag });
                }
            }
        }
    }
    return candidates;
}

void fill(QMenu* menu, const QList<SSHPeerInfo>& candidates, const std::function<void(const SSHPeerInfo&)>& connectTo)
{
    const QString title = KelvraBundleWords::standard(QStringLiteral("Connect via SSH"));
    if (candidates.size() == 1) {
        QAction* action = menu->addAction(KelvraIcons::icon(QStringLiteral("terminal")), title);
        action->setObjectName(QStringLiteral("kelvra.tools.connectSSH"));
        const SSHPeerInfo only = candidates.first();
        // Callback and candidate are captured by value, since the click comes after the caller's
        // list may be gone.
        QObject::connect(action, &QAction::triggered, menu, [connectTo, only] { connectTo(only); });
        return;
    }
    // The menu stays without even a section title, so callers can test isEmpty() and show nothing.
    if (candidates.isEmpty()) {
        return;
    }
    menu->addSection(title);
    for (const SSHPeerInfo& candidate : candidates) {
        // Host names are shown as they are.
        QAction* action = menu->addAction(candidate.peer.hostName);
        action->setObjectName(QStringLiteral("kelvra.tools.connectSSH.peer"));
        // Host names can repeat across endpoints; the id tells such rows apart.
        action->setData(candidate.id());
        QObject::connect(action, &QAction::triggered, menu, [connectTo, candidate] { connectTo(candidate); });
    }
}

} // namespace kelvra::ToolsSSHMenu
