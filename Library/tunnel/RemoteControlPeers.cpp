#include "Library/tunnel/RemoteControlPeers.h"

namespace kelvra {

QString RemoteControlPeers::addressKey(const QHostAddress& address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4) {
        return QHostAddress(ipv4).toString();
    }
    Q_IPV6ADDR bytes = address.toIPv6Address();
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8(0));
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QList<quint64> RemoteControlPeers::add(quint64 id, const QString& address)
{
    QList<quint64> dropped;
    if (m_perAddress.value(address) >= kPerAddress) {
        for (auto it = m_addressOf.begin(); it != m_addressOf.end(); ++it) {
            if (it->second == address) {
                dropped.append(it->first);
                break;
            }
        }
    } else if (count() >= kInAll) {
        dropped.append(m_addressOf.begin()->first);
    }
    for (const quint64 old : std::as_const(dropped)) {
        remove(old);
    }
    m_addressOf.emplace(id, address);
    ++m_perAddress[address];
    return dropped;
}

void RemoteControlPeers::remove(quint64 id)
{
    const auto it = m_addressOf.find(id);
    if (it == m_addressOf.end()) {
        return;
    }
    if (--m_perAddress[it->second] <= 0) {
        m_perAddress.remove(it->second);
    }
    m_addressOf.erase(it);
}

} // namespace kelvra
