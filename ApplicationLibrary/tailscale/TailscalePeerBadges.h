#pragma once
// The badges of a peer row on the endpoint page, in order: none for an offline peer;
// "Shared in", "Exit Node", then the key's state ("Expired", "Key expiry disabled", or
// "Expires …" when the key expires within 30 days or already has), then "SSH".

#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"

#include <QColor>
#include <QList>
#include <QString>

namespace kelvra {

struct PeerBadge {
    enum class Tint { red, blue, gray, green };

    // Unique within one peer's badges; never shown.
    QString id;
    // Localized.
    QString text;
    Tint tint = Tint::gray;

    bool operator==(const PeerBadge&) const = default;
};

namespace TailscalePeerBadges {

inline constexpr qint64 expiringWithinSeconds = 2592000;

// `now` in seconds since 1970.
QList<PeerBadge> badges(const TailscalePeerData& peer, qint64 now);
QColor color(PeerBadge::Tint tint);

} // namespace TailscalePeerBadges

} // namespace kelvra
