#pragma once
// The engine's check of a configuration text: the one way to ask whether the engine would
// accept a configuration, without starting it.
//
// The rule set. A configuration is accepted when all of these hold:
//  1. JSON: the text is strict JSON (no comments, nothing after the value) and the value
//     is an object.
//  2. Sections: when present, "log", "dns", "route" and "experimental" are objects, and
//     "inbounds", "outbounds", "dns.servers", "dns.rules", "route.rules" and
//     "route.rule_set" are arrays of objects. Every other member, here or anywhere below,
//     is ignored, except where a rule names it. "log.level" is one of trace, debug, info,
//     warn, error, fatal, panic.
//  3. Types: every inbound, outbound, DNS server and rule set has a known "type":
//     inbounds   tun mixed socks http direct redirect tproxy shadowsocks vmess trojan naive
//                hysteria hysteria2 shadowtls tuic vless anytls
//     outbounds  direct block dns selector urltest socks http shadowsocks vmess trojan
//                wireguard hysteria hysteria2 vless shadowtls tuic ssh tor anytls
//     DNS servers local hosts tcp udp tls quic https h3 dhcp fakeip tailscale resolved
//     rule sets  local remote inline
//  4. Tags: a "tag" is non-empty text, required on outbounds, DNS servers and rule sets
//     (optional on inbounds), and unique among its kind; inbounds, outbounds, DNS servers
//     and rule sets are four separate name spaces.
//  5. References name an existing tag:
//     outbound tags   outbound "detour"; selector/urltest "outbounds" (a non-empty array)
//                     and selector "default" (also one of that group's "outbounds"); DNS
//                     server "detour"; remote rule set "download_detour"; route "final";
//                     route rule "outbound"; DNS rule condition "outbound" (or "any")
//     inbound tags    inbound "detour"; rule condition "inbound"
//     DNS server tags "domain_resolver" of outbounds and DNS servers and route
//                     "default_domain_resolver" (a text, or an object whose "server" is
//                     the tag); DNS rule "server"; "server" of a route rule with the
//                     action "resolve"; dns "final"
//     rule-set tags   rule condition "rule_set"
//  6. Rules (route.rules and dns.rules): "type" is absent, "default" or "logical"; a
//     logical rule has "mode" "and" or "or" and a non-empty "rules" array of rules (nested
//     at most 16 deep), whose conditions obey these rules too. "action" is one of route,
//     route-options, direct, bypass, reject, hijack-dns, sniff, resolve (route rules) or
//     route, route-options, reject, predefined (DNS rules); a rule without "action"
//     routes. A routing route rule needs "outbound", a routing DNS rule needs "server".
//  7. Ports: "server_port" and "listen_port" of inbounds, outbounds and DNS servers, and
//     the rule conditions "port" and "source_port" (a port or an array of ports), are
//     whole numbers from 1 to 65535.
//  8. Address prefixes parse (see ZovavuAddressPrefix.h), given as a text or an array of
//     texts: tun inbound "address", "route_address", "route_exclude_address"; wireguard
//     outbound "local_address"; fakeip DNS server "inet4_range", "inet6_range"; rule
//     conditions "ip_cidr" and "source_ip_cidr".
//  9. Rule sets: a local rule set has a "path" whose file exists (a relative path is read
//     against the base path of ZovavuSetup, else the current directory); a remote one an
//     http or https "url"; an inline one may carry "rules" (an array). "format" is
//     "binary" or "source"; when absent it follows a ".srs" (binary) or ".json" (source)
//     path or URL. A local binary rule-set file starts with the bytes "SRS".
//
// The document is read in this order: the sections (2), then the definitions of inbounds,
// outbounds, DNS servers and rule sets, each element in array order (3, 4, 7, 8, 9),
// then the references and rules of the same elements, of route ("rules", "final",
// "default_domain_resolver") and of dns ("rules", "final") (5, 6). The error of the first
// broken rule is "<where>: <what>", where <where> is the JSON path of the offending value
// (such as outbounds[0].server_port or route.rules[2].outbound, "configuration" for the
// whole document); text that is not JSON gives "Invalid JSON at line L, column C: <reason>"
// (see ZovavuJsonText.h).

#include "Library/engine/ZovavuError.h"

#include <QString>

#include <optional>

namespace kelvra {

// Blocking (it may read rule-set files); callable from any thread. Returns the error of
// the first broken rule (code invalidConfiguration, or invalidJSON), or nothing when the
// configuration is accepted.
std::optional<ZovavuError> ZovavuCheckConfig(const QString& configuration);

} // namespace kelvra
