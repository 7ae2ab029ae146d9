#pragma once
// The input tests of the on-demand rule editors: a probe URL (http or https, as typed) and a
// DNS server address (IPv4 in four dotted parts or IPv6, nothing else).

#include <QString>

namespace kelvra::OnDemandInputChecks {

// Empty is valid (no probe); otherwise a strict parse with a scheme that is "http" or
// "https" in any letter case. The text is not trimmed.
bool isProbeURLValid(const QString& text);
// What inet_pton accepts for IPv4, else for IPv6: no names, ports, brackets or prefixes.
bool isValidIPAddress(const QString& text);

} // namespace kelvra::OnDemandInputChecks
