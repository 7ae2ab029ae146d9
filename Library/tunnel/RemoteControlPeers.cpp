/*
 * Tracks waiting peers in three indexes that must agree: the peer records, the ids per address and
 * the ids per stage. A new id enters all three as silent, then the address bound and the total
 * bound are applied in turn, and each id chosen to go is removed here before it is returned to the
 * caller. Since ids grow with time, the ascending order of the sets doubles as age order, oldest
 * first. The sentBytes callback is asked only about silent peers, while choosing which one goes.
 */
#include "Library/tunnel/RemoteControlPeers.h"

namespace kelvra {
namespace {

constexpr RemoteControlPeers::Stage kStages[] = { RemoteControlPeers::Stage::refused, RemoteControlPeers::Stage::silent,
    RemoteControlPeers::Stage::handshaking, RemoteControlPeers::Stage::encrypted, RemoteControlPeers::Stage::secretGiven };

// The stage's enum value is its slot in m_byStage, so adding or reordering stages must keep
// kStages and the array's size in step.
std::size_t indexOf(RemoteControlPeers::Stage stage) { return std::size_t(stage); }

} // namespace

QString RemoteControlPeers::addressKey(const QHostAddress& address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4) {
        return QHostAddress(ipv4).toString();
    }
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Clearing bytes 8 to 15 of the 16 leaves the network half, so two hosts in one /64 get the
    // same key.
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8(0));
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QList<quint64> RemoteControlPeers::add(quint64 id, const QString& address, const SentBytes& sentBytes, int addressBound)
{
    m_peers.emplace(id, Peer { address, Stage::silent });
    m_byAddress[address].insert(id);
    m_byStage[indexOf(Stage::silent)].insert(id);
    // An address's bound may have shrunk since its peers came: more than one may go.
    QList<quint64> dropped = limit(address, addressBound, sentBytes);
    // One removal is enough: each call adds a single peer, so a total of 512 can reach at most
    // 513.
    if (count() > kInAll) {
        dropped.append(leastAdvancedOfAll(sentBytes));
        remove(dropped.last());
    }
    return dropped;
}

QList<quint64> RemoteControlPeers::limit(const QString& address, int bound, const SentBytes& sentBytes)
{
    QList<quint64> dropped;
    // A bound of 0 or less still leaves one peer. With four peers and a bound of 2, two rounds run
    // and two ids are returned.
    while (count(address) > std::max(bound, 1)) {
        dropped.append(leastAdvanced(m_byAddress.value(address), sentBytes));
        remove(dropped.last());
    }
    return dropped;
}

std::optional<RemoteControlPeers::Stage> RemoteControlPeers::stage(quint64 id) const
{
    const auto peer = m_peers.find(id);
    return peer == m_peers.end() ? std::nullopt : std::optional(peer->second.stage);
}

void RemoteControlPeers::advance(quint64 id, Stage stage)
{
    const auto peer = m_peers.find(id);
    // Refused is the lowest stage, so the comparison alone would let a refused peer climb again.
    if (peer != m_peers.end() && peer->second.stage != Stage::refused && stage > peer->second.stage) {
        setStage(id, stage);
    }
}

void RemoteControlPeers::refuse(quint64 id)
{
    if (m_peers.contains(id)) {
        setStage(id, Stage::refused);
    }
}

void RemoteControlPeers::setStage(quint64 id, Stage stage)
{
    Peer& peer = m_peers.at(id);
    // The old stage picks the set to erase from, so this must come before the stage is
    // overwritten.
    m_byStage[indexOf(peer.stage)].erase(id);
    peer.stage = stage;
    m_byStage[indexOf(stage)].insert(id);
}

void RemoteControlPeers::remove(quint64 id)
{
    const auto peer = m_peers.find(id);
    if (peer == m_peers.end()) {
        return;
    }
    const auto sameAddress = m_byAddress.find(peer->second.address);
    sameAddress->erase(id);
    // Empty sets are erased so that the hash does not keep an entry for an address whose peers
    // have all gone.
    if (sameAddress->empty()) {
        m_byAddress.erase(sameAddress);
    }
    m_byStage[indexOf(peer->second.stage)].erase(id);
    m_peers.erase(peer);
}

quint64 RemoteControlPeers::leastAdvanced(const std::set<quint64>& ids, const SentBytes& sentBytes)
{
    for (const Stage stage : kStages) {
        for (const quint64 id : ids) {
            if (m_peers.at(id).stage != stage) {
                continue;
            }
            if (stage == Stage::silent && sentBytes(id)) {
                // The peer is met again in the next pass, for handshaking. If 3 and 5 are both
                // silent but 3 has sent bytes, 5 is returned although 3 is older.
                setStage(id, Stage::handshaking);
                continue;
            }
            return id;
        }
    }
    // Every one has given its secret: the newest (the one just added) waits its turn.
    return *ids.rbegin();
}

quint64 RemoteControlPeers::leastAdvancedOfAll(const SentBytes& sentBytes)
{
    for (const Stage stage : kStages) {
        std::set<quint64>& ids = m_byStage[indexOf(stage)];
        // A silent peer found to have sent bytes moves on for good: each is looked at once.
        for (auto it = ids.begin(); stage == Stage::silent && it != ids.end() && sentBytes(*it);) {
            const quint64 id = *it;
            // setStage would erase the element the iterator stands on; erasing here yields the
            // next valid one.
            it = ids.erase(it);
            m_peers.at(id).stage = Stage::handshaking;
            m_byStage[indexOf(Stage::handshaking)].insert(id);
        }
        if (!ids.empty()) {
            return *ids.begin();
        }
    }
    return m_peers.rbegin()->first;
}

} // namespace kelvra
