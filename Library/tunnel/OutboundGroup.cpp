/*
 * Turns the engine's outbound groups and items into the application's own values and gives display
 * texts for types and delays. OutboundGroup::from converts its items one by one through
 * OutboundGroupItem::from, keeping their order.
 */
#include "Library/tunnel/OutboundGroup.h"

#include <QHash>

namespace kelvra {

// Looks the type up by its exact lower-case name, as in "urltest" to "URLTest". A type that is not
// in the table is returned unchanged, so a new one still shows something.
QString outboundDisplayType(const QString& type)
{
    static const QHash<QString, QString> names = {
        { QStringLiteral("direct"), QStringLiteral("Direct") }, { QStringLiteral("block"), QStringLiteral("Block") },
        { QStringLiteral("dns"), QStringLiteral("DNS") }, { QStringLiteral("selector"), QStringLiteral("Selector") },
        { QStringLiteral("urltest"), QStringLiteral("URLTest") }, { QStringLiteral("socks"), QStringLiteral("SOCKS") },
        { QStringLiteral("http"), QStringLiteral("HTTP") }, { QStringLiteral("shadowsocks"), QStringLiteral("Shadowsocks") },
        { QStringLiteral("vmess"), QStringLiteral("VMess") }, { QStringLiteral("trojan"), QStringLiteral("Trojan") },
        { QStringLiteral("wireguard"), QStringLiteral("WireGuard") }, { QStringLiteral("hysteria"), QStringLiteral("Hysteria") },
        { QStringLiteral("hysteria2"), QStringLiteral("Hysteria2") }, { QStringLiteral("vless"), QStringLiteral("VLESS") },
        { QStringLiteral("shadowtls"), QStringLiteral("ShadowTLS") }, { QStringLiteral("tuic"), QStringLiteral("TUIC") },
        { QStringLiteral("ssh"), QStringLiteral("SSH") }, { QStringLiteral("tor"), QStringLiteral("Tor") },
        { QStringLiteral("anytls"), QStringLiteral("AnyTLS") },
    };
    return names.value(type, type);
}

OutboundGroupItem OutboundGroupItem::from(const ZovavuOutboundGroupItem& item)
{
    OutboundGroupItem result;
    result.tag = item.tag;
    result.type = item.type;
    // A time of 0 or less leaves both the test time and the delay at their defaults, even if the
    // item carries a delay.
    if (item.urlTestTime > 0) {
        result.urlTestTime = QDateTime::fromMSecsSinceEpoch(item.urlTestTime, Qt::UTC);
        // Clamped before narrowing: 70000 becomes 65535, where a bare cast to quint16 would wrap
        // to 4464, and a negative delay becomes 0.
        result.urlTestDelay = quint16(std::clamp(item.urlTestDelay, 0, 65535));
    }
    return result;
}

QString OutboundGroupItem::delayString() const
{
    // A delay of 0 stands for no result and gives an empty text; 42 gives "42ms".
    return urlTestDelay == 0 ? QString() : QStringLiteral("%1ms").arg(urlTestDelay);
}

OutboundGroup OutboundGroup::from(const ZovavuOutboundGroup& group)
{
    OutboundGroup result { group.tag, group.type, group.selected, group.selectable, group.isExpand, {} };
    for (const ZovavuOutboundGroupItem& item : group.items) {
        result.items.append(OutboundGroupItem::from(item));
    }
    return result;
}

} // namespace kelvra
