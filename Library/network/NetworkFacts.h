#pragma once
// What on-demand rules can see of the network the machine uses: the kind of its primary
// connection, the Wi-Fi network's name, and that connection's DNS search domains and
// servers, as NetworkManager reports them.

#include <QString>
#include <QStringList>

namespace kelvra {

enum class NetworkInterfaceKind { ethernet, wifi, other };

struct NetworkFacts {
    NetworkInterfaceKind kind = NetworkInterfaceKind::other;
    // Empty unless the connection is Wi-Fi.
    QString ssid;
    // The DNS domains and search domains of the connection's IPv4 and IPv6 settings, each
    // once, in the order NetworkManager gives them.
    QStringList searchDomains;
    // Addresses in their text form.
    QStringList dnsServers;

    static QString kindName(NetworkInterfaceKind kind);

    bool operator==(const NetworkFacts&) const = default;
};

} // namespace kelvra
