#pragma once
// The answers of tailscaled's local API read as the engine's Tailscale records.
//
// Status (GET /localapi/v0/status): backendState, authURL and magicDNSSuffix from
// BackendState, AuthURL and MagicDNSSuffix; networkName from CurrentTailnet.Name; self_ from
// Self; exitNode is the Peer value with ExitNode set. One user group per User entry, sorted
// by login name, holding Self and the Peer values of that UserID sorted by DNS name. A peer's
// stableID is its "ID"; KeyExpiry and LastSeen become Unix seconds (absent, unreadable or the
// zero time: 0). keyAuth is false: the login is the user's own.
// Ping (POST /localapi/v0/ping): LatencySeconds × 1000, direct when Endpoint is not empty.

#include "Library/engine/ZovavuTailscale.h"

#include <QByteArray>
#include <QJsonObject>

namespace kelvra::ZovavuTailscaleDaemonJson {

ZovavuTailscaleEndpointStatus endpointStatus(const QString& endpointTag, const QJsonObject& status);
// An endpoint the daemon does not serve now (unreachable, or not the first endpoint).
ZovavuTailscaleEndpointStatus noState(const QString& endpointTag);
ZovavuTailscalePingResult pingResult(const QJsonObject& reply);
// The daemon's text for a refused request: its "error" member or the body, at most 300
// characters; a 403 adds who may ask.
QString errorText(int status, const QByteArray& body);

} // namespace kelvra::ZovavuTailscaleDaemonJson
