#pragma once
// Turns a server's VLESS Reality link into the base configuration of the tunnel engine.
// The client supports exactly VLESS over plain TCP with Reality TLS, optionally with the
// "xtls-rprx-vision" flow; every other link is refused with a KelvraVlessParseException.
// Pure functions: no state, callable from any thread.

#include "ApplicationLibrary/catalog/KelvraVlessParseException.h"
#include "ApplicationLibrary/catalog/ParsedVlessUri.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace kelvra::KelvraVlessToRoziRudConverter {

// Splits a link into its parts. The caller trims the link; the parser does not.
ParsedVlessUri parse(const QString& link);

// The full-VPN base configuration: TUN inbound, the VLESS outbound tagged "proxy", "direct"
// and "block" outbounds, DNS "local" and "cloudflare" (over the tunnel), everything routed
// to "proxy". The link's own tag is not used.
nlohmann::json configuration(const ParsedVlessUri& parsed);

// Link text (trimmed here) to the configuration's canonical JSON text.
QString configurationJSON(const QString& link);

} // namespace kelvra::KelvraVlessToRoziRudConverter

namespace kelvra {

// True when the trimmed text is a link the parser accepts.
bool isConnectableVlessUri(const QString& text);

} // namespace kelvra
