/*
 * Splits a large status into parts by estimated size and joins received parts again. split feeds
 * endpoints, groups and peers in order to a Splitter, which opens a new part when a record does
 * not fit and repeats the enclosing headers there; the parts are encoded only once all are placed,
 * since each names the total count. Assembly::add reverses this, using the continues flags to
 * merge a repeated header into the record before it. The sending side fails as a whole with no
 * result, while the receiving side drops the status it was building and waits for a new first
 * part.
 */
#include "Library/tunnel/TailscaleStatusParts.h"

#include "Library/tunnel/TailscaleCodec.h"

namespace kelvra::TailscaleStatusParts {
namespace {

// Generous room for what is not a record's own text: keys, punctuation, numbers, flags, and
// the event and part around a part.
constexpr qsizetype kPeerFrameBytes = 400;
constexpr qsizetype kGroupFrameBytes = 160;
constexpr qsizetype kEndpointFrameBytes = 300;
// Charged once per part: by the initial m_used for the first one and by begin for the others.
constexpr qsizetype kPartFrameBytes = 300;

// The most bytes `text` takes as a JSON string: a control character or a surrogate may be
// written as a six-byte escape.
qsizetype textBytes(const QString& text)
{
    // Covers the two quotes and one byte more, so an empty text counts 3 and "ab" counts 5.
    qsizetype bytes = 3;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        // A surrogate pair is counted as two escapes, 12 bytes, although plain UTF-8 needs 4; the
        // estimate may be too high but must not be too low.
        if (unit < 0x20 || unit == 0x7f || character.isSurrogate()) {
            bytes += 6;
        } else if (unit == u'"' || unit == u'\\' || unit == u'/' || (unit >= 0x80 && unit < 0x800)) {
            // Either a backslash escape or a character that takes two bytes in UTF-8.
            bytes += 2;
        } else {
            bytes += unit < 0x80 ? 1 : 3;
        }
    }
    return bytes;
}

qsizetype textsBytes(const QStringList& texts)
{
    qsizetype bytes = 2;
    for (const QString& text : texts) {
        bytes += textBytes(text);
    }
    return bytes;
}

qsizetype peerBytes(const ZovavuTailscalePeer& peer)
{
    return kPeerFrameBytes + textBytes(peer.stableID) + textBytes(peer.hostName) + textBytes(peer.dnsName) + textBytes(peer.os)
        + textsBytes(peer.tailscaleIPs) + textsBytes(peer.sshHostKeys);
}

// An absent peer is written as null, which is four bytes.
qsizetype peerBytes(const std::optional<ZovavuTailscalePeer>& peer) { return peer ? peerBytes(*peer) : 4; }

qsizetype groupBytes(const ZovavuTailscaleUserGroup& group)
{
    return kGroupFrameBytes + textBytes(group.loginName) + textBytes(group.displayName) + textBytes(group.profilePicURL);
}

// Leaves out the user groups, since addGroup and addPeer charge for those separately.
qsizetype endpointBytes(const ZovavuTailscaleEndpointStatus& endpoint)
{
    return kEndpointFrameBytes + textBytes(endpoint.endpointTag) + textBytes(endpoint.backendState.text()) + textBytes(endpoint.authURL)
        + textBytes(endpoint.networkName) + textBytes(endpoint.magicDNSSuffix) + peerBytes(endpoint.self_) + peerBytes(endpoint.exitNode);
}

// The flags say that the first endpoint, or that endpoint's first group, repeats a header from the
// part before instead of starting a new record.
struct Part {
    ZovavuTailscaleStatusUpdate status;
    bool continuesEndpoint = false;
    bool continuesGroup = false;
};

// Fills parts one after another; a record that does not fit the part begun goes on in a new
// one, with the endpoint and group it belongs to repeated there.
class Splitter {
public:
    explicit Splitter(qsizetype partBytes) : m_partBytes(partBytes) { m_parts.append(Part {}); }

    bool addEndpoint(const ZovavuTailscaleEndpointStatus& endpoint)
    {
        // Kept because begin charges the same size again whenever it repeats this endpoint's
        // header in a later part; m_groupBytes serves the same purpose for the group.
        m_endpointBytes = endpointBytes(endpoint);
        ZovavuTailscaleEndpointStatus header = endpoint;
        header.userGroups.clear();
        return place(m_endpointBytes, false, false, [&](ZovavuTailscaleStatusUpdate& part) { part.endpoints.append(header); });
    }

    bool addGroup(const ZovavuTailscaleUserGroup& group)
    {
        m_groupBytes = groupBytes(group);
        ZovavuTailscaleUserGroup header = group;
        header.peers.clear();
        // last() needs an endpoint in the current part: addEndpoint must have come first, and a
        // part begun here repeats that endpoint. addPeer relies on its group in the same way.
        return place(m_groupBytes, true, false, [&](ZovavuTailscaleStatusUpdate& part) { part.endpoints.last().userGroups.append(header); });
    }

    bool addPeer(const ZovavuTailscalePeer& peer)
    {
        return place(peerBytes(peer), true, true,
            [&](ZovavuTailscaleStatusUpdate& part) { part.endpoints.last().userGroups.last().peers.append(peer); });
    }

    QList<Part>& parts() { return m_parts; }

private:
    ZovavuTailscaleStatusUpdate& current() { return m_parts.last().status; }
    bool fits(qsizetype more) const { return m_used + more <= m_partBytes; }

    // Puts a record of `bytes` into the part begun, else into a new one that goes on as
    // asked; false when it fits no part.
    template <typename Append>
    bool place(qsizetype bytes, bool continuesEndpoint, bool continuesGroup, Append append)
    {
        // begin runs only when the record does not fit, and current() must be asked for afterwards
        // so that the record lands in the new part.
        if (!fits(bytes) && !begin(continuesEndpoint, continuesGroup)) {
            return false;
        }
        append(current());
        m_used += bytes;
        // A new part is not checked before the record goes in, so an oversized one shows up here.
        // With a limit of 1000, a frame of 300, repeated headers of 600 and a peer of 200 make
        // 1100, and the split fails.
        return fits(0);
    }

    // A new part, going on with the endpoint (and group) of the one before; false when the
    // repeated headers leave no room or there would be too many parts.
    bool begin(bool continuesEndpoint, bool continuesGroup)
    {
        if (m_parts.size() >= kMaxParts) {
            return false;
        }
        // This reference points into m_parts, so what is needed must be copied before the append
        // below, which may move the list's elements.
        const ZovavuTailscaleStatusUpdate& before = current();
        Part part { {}, continuesEndpoint, continuesGroup };
        m_used = kPartFrameBytes;
        if (continuesEndpoint) {
            ZovavuTailscaleEndpointStatus endpoint = before.endpoints.last();
            // The group is copied out before the list holding it is cleared.
            const std::optional<ZovavuTailscaleUserGroup> group =
                continuesGroup ? std::optional(endpoint.userGroups.last()) : std::nullopt;
            endpoint.userGroups.clear();
            m_used += m_endpointBytes;
            if (group) {
                // Repeats the group without its peers, which are already in earlier parts; the
                // receiver matches it by userID.
                endpoint.userGroups.append({ group->userID, group->loginName, group->displayName, group->profilePicURL, {} });
                m_used += m_groupBytes;
            }
            part.status.endpoints.append(endpoint);
        }
        m_parts.append(std::move(part));
        return true;
    }

    qsizetype m_partBytes;
    QList<Part> m_parts;
    qsizetype m_used = kPartFrameBytes;
    qsizetype m_endpointBytes = 0;
    qsizetype m_groupBytes = 0;
};

} // namespace

std::optional<QList<QJsonObject>> split(const ZovavuTailscaleStatusUpdate& update, qsizetype partBytes)
{
    Splitter splitter(partBytes);
    for (const ZovavuTailscaleEndpointStatus& endpoint : update.endpoints) {
        if (!splitter.addEndpoint(endpoint)) {
            return std::nullopt;
        }
        for (const ZovavuTailscaleUserGroup& group : endpoint.userGroups) {
            if (!splitter.addGroup(group)) {
                return std::nullopt;
            }
            for (const ZovavuTailscalePeer& peer : group.peers) {
                if (!splitter.addPeer(peer)) {
                    return std::nullopt;
                }
            }
        }
    }
    const QList<Part>& parts = splitter.parts();
    // The common case sends the original update without a "part" member, which Assembly::add takes
    // as complete.
    if (parts.size() == 1) {
        return QList<QJsonObject> { TailscaleCodec::encode(update) };
    }
    QList<QJsonObject> data;
    for (qsizetype index = 0; index < parts.size(); ++index) {
        QJsonObject part = TailscaleCodec::encode(parts.at(index).status);
        part.insert(QLatin1String("part"),
            QJsonObject { { "index", index }, { "count", parts.size() }, { "continuesEndpoint", parts.at(index).continuesEndpoint },
                { "continuesGroup", parts.at(index).continuesGroup } });
        data.append(part);
    }
    return data;
}

std::optional<ZovavuTailscaleStatusUpdate> Assembly::add(const QJsonObject& data)
{
    // Clears all progress, so later parts of the same status are refused too until an index 0
    // arrives.
    const auto drop = [this]() -> std::optional<ZovavuTailscaleStatusUpdate> {
        m_status.reset();
        m_next = m_count = 0;
        return std::nullopt;
    };
    // A status in one piece replaces whatever was being assembled.
    if (!data.contains(QLatin1String("part"))) {
        drop();
        return TailscaleCodec::decodeStatusUpdate(data);
    }
    const QJsonObject part = data.value(QLatin1String("part")).toObject();
    // The default of -1 makes a missing or mistyped number fail the range check below.
    const int index = part.value(QLatin1String("index")).toInt(-1);
    const int count = part.value(QLatin1String("count")).toInt(-1);
    const bool continuesEndpoint = part.value(QLatin1String("continuesEndpoint")).toBool();
    const bool continuesGroup = part.value(QLatin1String("continuesGroup")).toBool();
    if (count < 2 || count > kMaxParts || index < 0 || index >= count || (continuesGroup && !continuesEndpoint)) {
        return drop();
    }
    if (index == 0) {
        drop();
        // A first part has nothing before it to continue, so such a claim is refused.
        if (continuesEndpoint) {
            return std::nullopt;
        }
        m_status = TailscaleCodec::decodeStatusUpdate(data);
        m_count = count;
    } else {
        // Parts must arrive in order without gaps or repeats: after index 1 only index 2 with the
        // same count is accepted.
        if (!m_status || index != m_next || count != m_count) {
            return drop();
        }
        ZovavuTailscaleStatusUpdate more = TailscaleCodec::decodeStatusUpdate(data);
        if (continuesEndpoint) {
            if (more.endpoints.isEmpty() || m_status->endpoints.isEmpty()
                || more.endpoints.first().endpointTag != m_status->endpoints.last().endpointTag) {
                return drop();
            }
            // Taking the repeated endpoint out leaves only new ones in `more`, which are appended
            // further down; otherwise it would appear twice.
            QList<ZovavuTailscaleUserGroup> groups = more.endpoints.takeFirst().userGroups;
            QList<ZovavuTailscaleUserGroup>& into = m_status->endpoints.last().userGroups;
            if (continuesGroup) {
                if (groups.isEmpty() || into.isEmpty() || groups.first().userID != into.last().userID) {
                    return drop();
                }
                // Likewise removes the repeated group. If the status ends with group 7 holding
                // peers A and B, and the part brings group 7 with C and group 8, then 7 gets C and
                // only 8 is appended.
                into.last().peers += groups.takeFirst().peers;
            }
            into += groups;
        }
        m_status->endpoints += more.endpoints;
    }
    // m_next now equals the number of parts taken; with a count of 3, index 2 raises it to 3 and
    // completes the status.
    if (++m_next < m_count) {
        return std::nullopt;
    }
    std::optional<ZovavuTailscaleStatusUpdate> whole = std::move(m_status);
    // Moving from an optional leaves it engaged, so without this reset m_status would still look
    // like a status in progress.
    drop();
    return whole;
}

} // namespace kelvra::TailscaleStatusParts
