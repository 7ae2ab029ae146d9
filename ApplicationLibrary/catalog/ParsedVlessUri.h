#pragma once
// The parts of one VLESS Reality link, as the base engine configuration needs them.

#include <QString>
#include <QStringList>

namespace kelvra {

struct ParsedVlessUri {
    // The user part exactly as written (letter case kept).
    QString uuid;
    // A name, an IPv4 address, or an IPv6 address without its brackets.
    QString host;
    qint64 port = 443;
    // The link's fragment; "proxy" when it has none.
    QString tag;
    QString sni;
    QString publicKey;
    QString shortId;
    QString fingerprint;
    // Empty or "xtls-rprx-vision".
    QString flow;
    QStringList alpn;

    bool operator==(const ParsedVlessUri&) const = default;
};

} // namespace kelvra
