#pragma once
// The remote-control peers that have not authenticated yet, kept within two bounds: at most
// kPerAddress from one address (an IPv6 peer's /64 counts as one address) and kInAll in
// all. A new peer past a bound pushes out the oldest of its address, else the oldest of
// all: a flood of idle or slow peers then only cycles through its own places, and a client
// that authenticates at once is never the oldest for long. Plain bookkeeping over ids; the
// listener closes what it is told to drop. Main thread.

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <map>

namespace kelvra {

class RemoteControlPeers {
public:
    static constexpr int kPerAddress = 16;
    static constexpr int kInAll = 64;

    // What counts as one address: an IPv4 address (also written as IPv4-mapped IPv6), or
    // the /64 network of an IPv6 address, which one machine usually has to itself.
    static QString addressKey(const QHostAddress& address);

    // Takes in peer `id` from `address`; returns the ids to drop, oldest first, so that both
    // bounds hold with it. `id` is never among them; ids must be new.
    QList<quint64> add(quint64 id, const QString& address);
    // The peer authenticated or went away; unknown ids are ignored.
    void remove(quint64 id);

    int count() const { return int(m_addressOf.size()); }
    int count(const QString& address) const { return m_perAddress.value(address); }

private:
    // Ids grow with time, so the smallest is the oldest.
    std::map<quint64, QString> m_addressOf;
    QHash<QString, int> m_perAddress;
};

} // namespace kelvra
