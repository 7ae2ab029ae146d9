#pragma once
// Whether the user has accepted the VPN disclosure, kept in the standard user defaults as an
// integer version: 2 is written on acceptance, and any value above 1 counts as accepted.

#include <QString>

namespace kelvra {

class KelvraVPNDisclosure {
public:
    KelvraVPNDisclosure() = delete;

    static inline const QString key = QStringLiteral("kelvra_vpn_disclosure_version");
    static constexpr int acceptedVersion = 2;

    static bool accepted();
    static void accept();
};

} // namespace kelvra
