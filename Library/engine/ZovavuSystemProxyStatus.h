#pragma once
// Whether the running configuration can act as the system's proxy, and whether it does.

namespace kelvra {

struct ZovavuSystemProxyStatus {
    bool available = false;
    bool enabled = false;

    bool operator==(const ZovavuSystemProxyStatus&) const = default;
};

} // namespace kelvra
