#pragma once
// Address prefixes as the engine reads them in configurations: an IPv4 or IPv6 address,
// optionally followed by "/" and a prefix length of at most 32 or 128 ("10.0.0.0/8",
// "172.19.0.1/30", "fdfe:dcba:9876::1/126", "1.1.1.1"). Host bits may be set (an interface
// address with its network's length); zone suffixes ("%eth0") are not accepted.

#include <string_view>

namespace kelvra {

bool ZovavuIsAddressPrefix(std::string_view text);

} // namespace kelvra
