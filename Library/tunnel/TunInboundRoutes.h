#pragma once
// Reading and extending the route lists of one tun inbound of an engine configuration
// ("route_address", "route_exclude_address"), which the engine takes as one prefix text or
// an array of them. Shared by the rewrites kelvra-system makes to the configuration it runs.

#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kelvra::TunInboundRoutes {

inline const QString routeAddress = QStringLiteral("route_address");
inline const QString routeExcludeAddress = QStringLiteral("route_exclude_address");

// The prefixes of `key`: a single text as a one-element list; anything else that is not an
// array of texts reads as none.
QStringList prefixes(const QJsonObject& inbound, const QString& key);
// Whether a prefix of `key` is of `family` (IPv4 or IPv6).
bool hasFamily(const QJsonObject& inbound, const QString& key, QAbstractSocket::NetworkLayerProtocol family);
// Appends the missing `additions` to `key`, which becomes an array (a single text stays its
// first element); true when the inbound changed.
bool append(QJsonObject& inbound, const QString& key, const QStringList& additions);
// Sets a Boolean member; true when it changed.
bool setFlag(QJsonObject& inbound, const QString& key, bool value);

} // namespace kelvra::TunInboundRoutes
