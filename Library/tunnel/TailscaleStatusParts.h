#pragma once
// A Tailscale status too large for one event of the tunnel protocol (a tailnet of thousands
// of peers) goes as several "tailscale.status" events, its parts, each at most kPartBytes of
// JSON text as reckoned from the records before anything is encoded. The parts carry the
// endpoints, their user groups and the groups' peers in order; a part after the first may go
// on with the last endpoint of the part before (its user groups continue there) and with
// that endpoint's last user group (its peers continue there). A status that fits one part is
// one event without a "part", as before.
//
// A part's data: the status (TailscaleCodec) of what it carries, and
//   "part": {"index": 0…count-1, "count": 2…kMaxParts, "continuesEndpoint", "continuesGroup"}

#include "Library/engine/ZovavuTailscale.h"

#include <QJsonObject>
#include <QList>

#include <optional>

namespace kelvra::TailscaleStatusParts {

constexpr qsizetype kPartBytes = 2 * 1024 * 1024;
// What a receiver assembles is bounded too: 64 MiB of text.
constexpr int kMaxParts = 32;

// The events' data, in order; none when the status needs more than kMaxParts parts, or when
// one peer, or an endpoint without its user groups, is alone larger than a part.
std::optional<QList<QJsonObject>> split(const ZovavuTailscaleStatusUpdate& update, qsizetype partBytes = kPartBytes);

// Puts one subscription's statuses back together.
class Assembly {
public:
    // The status once `data` completes one: at once for a status in one piece. A part that
    // does not follow the one before, or claims more than kMaxParts, drops the status being
    // assembled (a first part begins a new one).
    std::optional<ZovavuTailscaleStatusUpdate> add(const QJsonObject& data);

private:
    std::optional<ZovavuTailscaleStatusUpdate> m_status;
    int m_next = 0;
    int m_count = 0;
};

} // namespace kelvra::TailscaleStatusParts
