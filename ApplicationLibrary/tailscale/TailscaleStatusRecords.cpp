/*
 * Derives titles, row identities and yes-or-no answers from status records, without changing them.
 */
#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"

namespace kelvra::TailscaleStatusRecords {

QString displayName(const TailscalePeerData& peer)
{
    // Empty labels are skipped, so ".box.example" gives "box"; an empty name or one of dots alone
    // falls back to the host name.
    const QStringList labels = peer.dnsName.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return labels.isEmpty() ? peer.hostName : labels.first();
}

// The line break keeps tag "a" with ID "bc" apart from tag "ab" with ID "c".
QString rowID(const QString& endpointTag, const TailscalePeerData& peer) { return endpointTag + QLatin1Char('\n') + peer.stableID; }

bool hasExitNodeOptions(const TailscaleEndpointData& endpoint)
{
    if (endpoint.exitNode) {
        return true;
    }
    for (const TailscaleUserGroupData& group : endpoint.userGroups) {
        for (const TailscalePeerData& peer : group.peers) {
            // Without a record of this device, every peer that offers itself counts.
            if (peer.exitNodeOption && (!endpoint.self_ || peer.stableID != endpoint.self_->stableID)) {
                return true;
            }
        }
    }
    return false;
}

bool offersSSH(const TailscalePeerData& peer) { return peer.online && !peer.sshHostKeys.isEmpty() && !peer.tailscaleIPs.isEmpty(); }

} // namespace kelvra::TailscaleStatusRecords
