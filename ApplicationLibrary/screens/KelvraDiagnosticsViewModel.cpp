/*
 * Holds a snapshot of the journal lines and builds a text report from it on request, together with
 * the region, diagnostics, tunnel and machine data. While shown, a chain of one-shot delays
 * re-reads the lines: appear() starts a numbered run, each tick schedules the next, and
 * disappear() changes the number so that the pending one ends the chain. A tick, a store's change
 * or a new tunnel status emits stateChanged, on which a view asks for the report again.
 */
#include "ApplicationLibrary/screens/KelvraDiagnosticsViewModel.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraToastText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace kelvra {

namespace {

void timerScheduler(std::chrono::milliseconds delay, QObject* context, std::function<void()> action)
{
    // Qt drops the action if `context` is destroyed first, so a pending tick does not run on a
    // deleted model.
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(action));
}

} // namespace

KelvraDiagnosticsViewModel::KelvraDiagnosticsViewModel(KelvraLanguage language, KelvraStrings strings,
                                                       KelvraAccountStore& accountStore, KelvraRegionManager& regionManager,
                                                       KelvraDiagnosticsState& diagnostics,
                                                       std::optional<TunnelStatus> vpnStatus, QObject* parent,
                                                       KelvraDelayScheduler scheduler, KelvraSystemInfo::Machine machine)
    : QObject(parent)
    , m_language(language)
    , m_strings(std::move(strings))
    , m_regionManager(&regionManager)
    , m_diagnostics(diagnostics)
    , m_vpnStatus(vpnStatus)
    , m_scheduler(scheduler ? std::move(scheduler) : KelvraDelayScheduler(timerScheduler))
    , m_machine(std::move(machine))
    , m_logLines(KelvraDiagnosticsLogger::lines())
    , m_toast(new KelvraToastText(this))
{
    // Any change of the stores redraws the report at once, without waiting for a tick.
    connect(&regionManager, &KelvraRegionManager::selectedRegionChanged, this, &KelvraDiagnosticsViewModel::stateChanged);
    // The account store serves only as a source of this signal; no pointer to it is kept.
    connect(&accountStore, &KelvraAccountStore::sessionChanged, this, &KelvraDiagnosticsViewModel::stateChanged);
}

void KelvraDiagnosticsViewModel::setVpnStatus(std::optional<TunnelStatus> status)
{
    if (m_vpnStatus != status) {
        m_vpnStatus = status;
        Q_EMIT stateChanged();
    }
}

QString KelvraDiagnosticsViewModel::report() const
{
    // The QPointer becomes null once the region manager is destroyed; the report is then empty.
    if (!m_regionManager) {
        return {};
    }
    return KelvraSystemInfo::formatDiagnosticsText(m_language, m_strings, *m_regionManager, m_diagnostics, m_logLines,
                                                   m_vpnStatus, m_machine);
}

void KelvraDiagnosticsViewModel::copy()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Whatever was there before, of any type, goes first.
    clipboard->clear();
    // The report is built anew but uses the lines of the last read, the same ones the screen
    // shows.
    clipboard->setText(report());
    // Nothing on the screen changes with a copy: the toast is the user's answer.
    m_toast->setValue(m_strings.support.copied);
}

void KelvraDiagnosticsViewModel::clear()
{
    KelvraDiagnosticsLogger::clear();
    // Reading again, rather than emptying m_logLines, keeps the lines that the logger still
    // returns.
    tick();
}

void KelvraDiagnosticsViewModel::tick()
{
    m_logLines = KelvraDiagnosticsLogger::lines();
    Q_EMIT stateChanged();
}

void KelvraDiagnosticsViewModel::appear()
{
    // A repeated call must not start the wait over, which would put off the next tick.
    if (m_shown) {
        return;
    }
    m_shown = true;
    scheduleTick(++m_tickRun);
}

void KelvraDiagnosticsViewModel::disappear()
{
    m_shown = false;
    ++m_tickRun;
}

void KelvraDiagnosticsViewModel::scheduleTick(quint64 run)
{
    m_scheduler(tickInterval, this, [this, run] {
        // If run 1 is pending when the screen is hidden and shown again, the number goes to 2 and
        // then 3; the old action finds 3 and stops, leaving a single chain.
        if (run != m_tickRun) {
            return;
        }
        tick();
        scheduleTick(run);
    });
}

} // namespace kelvra
