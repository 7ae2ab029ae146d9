#pragma once
// The remote-control peers that have not authenticated yet, kept within two bounds: at most
// kPerAddress from one address (an IPv6 peer's /64 counts as one address; the listener
// allows an address that has given wrong secrets lately only kPerGuessingAddress) and
// kInAll in all. Past a bound, the peer that has come least far makes room (one whose secret was
// refused, then one that has sent nothing, then one in its TLS handshake, then one that has
// finished it but sent no secret), the oldest first among equals; one that has given its
// secret is kept until it is answered. So a flood of idle or slow peers makes room from
// itself, and a client that does its handshake and sends its secret at once is never pushed
// out by them; a new peer is turned away at once only when all the others have come further.
// Plain bookkeeping over ids; the listener closes what it is told to drop. Main thread.

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <set>

namespace kelvra {

class RemoteControlPeers {
public:
    // How far a peer has come, in the order in which they make room.
    enum class Stage { refused, silent, handshaking, encrypted, secretGiven };

    // A waiting peer costs some 90 KiB (its TLS state: Qt gives each its own context), so a
    // flood of many addresses' peers at once would cost much: an address has room for the
    // connections a client opens together, and once it guesses wrong for one to wait and
    // one to come. All together they hold at most some 45 MiB.
    static constexpr int kPerAddress = 4;
    static constexpr int kPerGuessingAddress = 2;
    static constexpr int kInAll = 512;

    // What counts as one address: an IPv4 address (also written as IPv4-mapped IPv6), or
    // the /64 network of an IPv6 address, which one machine usually has to itself.
    static QString addressKey(const QHostAddress& address);

    // Whether a peer the listener counts as silent has in fact sent bytes it has not looked
    // at yet (it then counts as in its handshake).
    using SentBytes = std::function<bool(quint64 id)>;

    // Takes in peer `id` from `address`, silent; returns the ids to drop so that both bounds
    // hold with it (`addressBound` for its address), `id` itself when it is one. Ids must be
    // new and grow with time.
    QList<quint64> add(quint64 id, const QString& address, const SentBytes& sentBytes, int addressBound = kPerAddress);
    // Brings `address` within `bound` at once (its bound shrank); returns the ids to drop.
    QList<quint64> limit(const QString& address, int bound, const SentBytes& sentBytes);
    // The peer came further; a peer never goes back this way.
    void advance(quint64 id, Stage stage);
    // Its secret was refused: it is closing and makes room first.
    void refuse(quint64 id);
    // The peer authenticated or went away; unknown ids are ignored.
    void remove(quint64 id);

    int count() const { return int(m_peers.size()); }
    int count(const QString& address) const { return int(m_byAddress.value(address).size()); }
    std::optional<Stage> stage(quint64 id) const;

private:
    struct Peer {
        QString address;
        Stage stage = Stage::silent;
    };

    void setStage(quint64 id, Stage stage);
    // The one to make room among `ids` (oldest first).
    quint64 leastAdvanced(const std::set<quint64>& ids, const SentBytes& sentBytes);
    quint64 leastAdvancedOfAll(const SentBytes& sentBytes);

    std::map<quint64, Peer> m_peers;
    QHash<QString, std::set<quint64>> m_byAddress;
    std::array<std::set<quint64>, 5> m_byStage;
};

} // namespace kelvra
