#pragma once
// The state of the diagnostics screen: the journal lines it shows and copies, re-read every
// second while the screen is shown, and the report built from them and the stores at each
// redraw. Copy puts the report alone on the clipboard; Clear empties the application's
// journal (the tunnel's lines stay). Main thread.

#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/screens/KelvraSystemInfo.h"
#include "ApplicationLibrary/screens/KelvraToast.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <optional>

namespace kelvra {

class KelvraAccountStore;
class KelvraToastText;

class KelvraDiagnosticsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY stateChanged)

public:
    static constexpr std::chrono::milliseconds tickInterval {1000};

    // `scheduler` runs the one-second ticks (tests pass a clock of their own); `machine`
    // gives the report this machine's facts.
    KelvraDiagnosticsViewModel(KelvraLanguage language, KelvraStrings strings, KelvraAccountStore& accountStore,
                               KelvraRegionManager& regionManager, KelvraDiagnosticsState& diagnostics,
                               std::optional<TunnelStatus> vpnStatus,
                               QObject* parent = nullptr, KelvraDelayScheduler scheduler = {},
                               KelvraSystemInfo::Machine machine = KelvraSystemInfo::Machine::current());

    KelvraLanguage language() const { return m_language; }
    const KelvraStrings& strings() const { return m_strings; }
    const QStringList& logLines() const { return m_logLines; }
    std::optional<TunnelStatus> vpnStatus() const { return m_vpnStatus; }
    // The tunnel's status as the home screen last saw it.
    void setVpnStatus(std::optional<TunnelStatus> status);

    QString report() const;
    bool canClear() const { return !m_logLines.isEmpty(); }

    // Empties the clipboard, then puts the report on it as plain text and says so in the toast.
    void copy();
    KelvraToastText* toast() const { return m_toast; }
    void clear();
    // Re-reads the journal lines.
    void tick();

    // Ticks once a second from now until disappear().
    void appear();
    void disappear();

Q_SIGNALS:
    void stateChanged();

private:
    void scheduleTick(quint64 run);

    KelvraLanguage m_language;
    KelvraStrings m_strings;
    QPointer<KelvraRegionManager> m_regionManager;
    KelvraDiagnosticsState& m_diagnostics;
    std::optional<TunnelStatus> m_vpnStatus;
    KelvraDelayScheduler m_scheduler;
    KelvraSystemInfo::Machine m_machine;
    QStringList m_logLines;
    KelvraToastText* m_toast;
    // Changes at every appear and disappear, so a tick of an earlier showing does nothing.
    quint64 m_tickRun = 0;
    bool m_shown = false;
};

} // namespace kelvra
