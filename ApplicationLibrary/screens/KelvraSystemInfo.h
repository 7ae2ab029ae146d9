#pragma once
// Facts about the running application and this machine for support: the plain-text
// diagnostic report (fixed English labels) and the same kind of facts as localized pairs.
// Nothing is cached: every call reads the machine afresh. Main thread (it reads the stores).

#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/screens/KelvraSystemInfoSnapshot.h"
#include "Library/network/PhysicalInterfaces.h"
#include "Library/tunnel/TunnelStatus.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraAccountStore;
class KelvraDiagnosticsState;
class KelvraRegionManager;

namespace KelvraSystemInfo {

// Where the facts of this machine come from; tests script them.
struct Machine {
    // The network interfaces (PhysicalInterfaces::list).
    std::function<QList<NetworkInterfaceState>()> interfaces;
    // The firmware's system vendor, empty when it does not say.
    std::function<QString()> systemVendor;
    // The desktop's power-saving mode (LowPowerMode::isEnabled).
    std::function<bool()> powerSaver;

    static Machine current();
};

// The application id the desktop knows the program by.
inline const QString applicationId = QStringLiteral("com.holvrenta.kelvra");

// "Kelvra Diagnostics", the connection report, the "--- System ---" lines and the
// "--- Logs ---" lines ("—" when there are none); always ends with a line feed. `vpnStatus`
// is the tunnel's status, absent when no VPN configuration is loaded; `diagnostics` holds the
// last events the connection report prints.
QString formatDiagnosticsText(KelvraLanguage language, const KelvraStrings& strings, const KelvraRegionManager& regionManager,
                              const KelvraDiagnosticsState& diagnostics, const QStringList& logLines,
                              std::optional<TunnelStatus> vpnStatus, const Machine& machine = Machine::current());

KelvraSystemInfoSnapshot snapshot(KelvraLanguage language, const KelvraStrings& strings,
                                  const KelvraAccountStore& accountStore, const KelvraRegionManager& regionManager,
                                  const Machine& machine = Machine::current());

// The medium of the interface that carries the traffic ("Wi‑Fi" with a non-breaking
// hyphen, "Ethernet", "Cellular"), else the support strings' `unknown`.
QString networkLabel(const KelvraStrings& strings, const Machine& machine = Machine::current());
// The firmware's system vendor; empty when it names none.
QString deviceBrand(const Machine& machine = Machine::current());
// The distribution's name and the kernel ("Debian GNU/Linux 12 (bookworm), Linux 6.1.0").
QString operatingSystem();
// The installation id with its middle hidden: longer than 8 characters gives the first 4,
// "…" and the last 4; anything shorter gives "***".
QString maskedInstallId(const QString& installId);
// The interface language's raw value in upper case ("ZH-HANT").
QString languageCode(KelvraLanguage language);

} // namespace KelvraSystemInfo
} // namespace kelvra
