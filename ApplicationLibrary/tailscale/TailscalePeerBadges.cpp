/*
 * Turns the state of a peer into an ordered list of small labelled badges, and maps their abstract
 * tints to theme colours. The current time is passed in, so the same peer and time give the same
 * choice of badges.
 */
#include "ApplicationLibrary/tailscale/TailscalePeerBadges.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/foundation/RelativeDateFormat.h"
#include "ApplicationLibrary/tailscale/TailscaleRowParts.h"

namespace kelvra::TailscalePeerBadges {

QList<PeerBadge> badges(const TailscalePeerData& peer, qint64 now)
{
    if (!peer.online) {
        return {};
    }
    QList<PeerBadge> list;
    if (peer.shareeNode) {
        list.append({ QStringLiteral("sharee"), KelvraBundleWords::standard("Shared in"), PeerBadge::Tint::red });
    }
    if (peer.exitNodeOption) {
        list.append({ QStringLiteral("exit"), KelvraBundleWords::standard("Exit Node"), PeerBadge::Tint::blue });
    }
    // The three key states exclude each other, and their order matters. The expired flag wins over
    // the timestamp, and an expiry of 0 must be caught before the subtraction, where it would look
    // long past. With now = 1000000, an expiry of 3592000 is exactly 2592000 seconds away and
    // still gets a badge; one second later gets none.
    if (peer.expired) {
        list.append({ QStringLiteral("expired"), KelvraBundleWords::standard("Expired"), PeerBadge::Tint::red });
    } else if (peer.keyExpiry <= 0) {
        list.append({ QStringLiteral("expiry-disabled"), KelvraBundleWords::standard("Key expiry disabled"), PeerBadge::Tint::gray });
    } else if (peer.keyExpiry - now <= expiringWithinSeconds) {
        const QString relative = RelativeDateFormat::format(QDateTime::fromSecsSinceEpoch(peer.keyExpiry), QDateTime::fromSecsSinceEpoch(now), TailscaleRowParts::wordsLocale(),
            RelativeDateFormat::Style::abbreviated);
        list.append({ QStringLiteral("expires"), KelvraBundleWords::standard("Expires %1").arg(relative), PeerBadge::Tint::gray });
    }
    if (!peer.sshHostKeys.isEmpty()) {
        list.append({ QStringLiteral("ssh"), KelvraBundleWords::standard("SSH"), PeerBadge::Tint::green });
    }
    return list;
}

QColor color(PeerBadge::Tint tint)
{
    switch (tint) {
    case PeerBadge::Tint::red:
        return KelvraColors::danger();
    case PeerBadge::Tint::blue:
        return KelvraColors::info();
    case PeerBadge::Tint::green:
        return KelvraColors::success();
    case PeerBadge::Tint::gray:
        break;
    }
    // Reached by gray, which breaks out of the switch, and by a value outside the enumeration.
    return KelvraColors::textTertiary();
}

} // namespace kelvra::TailscalePeerBadges
