/*
 * Adds to the report list the settings of the out-of-memory killer and the request for a new
 * memory report. appear() loads the list first and the settings after it. Each setter changes its
 * member, signals, and starts writeSetting(), which stores the value and then restarts a running
 * service through restartService(). Writes and their restarts pass one at a time through m_writes.
 */
#include "ApplicationLibrary/tools/OOMReportListViewModel.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/CancelledError.h"
#include "Library/engine/ZovavuFormat.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/TunnelControl.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

namespace kelvra {

const QList<int>& OOMReportListViewModel::memoryLimitChoices()
{
    static const QList<int> choices { 50, 100, 200, 300, 500, 750, 1024 };
    return choices;
}

// Widened before multiplying: 1024 MB gives 1073741824 bytes, which still fits an int, but 2048 MB
// would not.
QString OOMReportListViewModel::memoryLimitLabel(int megabytes) { return ZovavuFormatMemoryBytes(qint64(megabytes) * 1024 * 1024); }

OOMReportListViewModel::OOMReportListViewModel(ExtensionEnvironments& environments, TunnelControl& tunnel, QObject* parent)
    : ReportListViewModel(environments, ReportType::oom, parent)
    , m_tunnel(&tunnel)
{
    // toolbar() is worked out on each call, so a change of the tunnel has to be passed on as a
    // change of the list.
    QObject::connect(&tunnel, &TunnelControl::hasProfileChanged, this, &ReportListViewModel::changed);
    QObject::connect(&tunnel, &TunnelControl::statusChanged, this, &ReportListViewModel::changed);
}

OOMReportListViewModel::Toolbar OOMReportListViewModel::toolbar() const
{
    // With a profile the fetch menu is offered even for an empty list, since it is the way to get
    // a first report.
    if (m_tunnel && m_tunnel->hasProfile()) {
        return Toolbar::fetchMenu;
    }
    return reports().isEmpty() ? Toolbar::none : Toolbar::deleteAllOnly;
}

QCoro::Task<void> OOMReportListViewModel::appear()
{
    QPointer<OOMReportListViewModel> self(this);
    co_await ReportListViewModel::appear();
    // The settings are read after the reload but before the page first shows them, so the
    // stored values never reach the controls as changes.
    const bool enabled = co_await SharedPreferences::oomKillerEnabled.getAsync();
    const qint64 limit = co_await SharedPreferences::oomMemoryLimitMB.getAsync();
    const bool kill = co_await SharedPreferences::oomKillerKillConnections.getAsync();
    if (!self) {
        co_return;
    }
    self->m_enabled = enabled;
    self->m_killConnections = kill;
    // The second test catches values that only look valid once cut to int: where int has 32 bits,
    // 4294967396 becomes 100, which is in the list.
    if (memoryLimitChoices().contains(int(limit)) && limit == qint64(int(limit))) {
        self->m_limitMB = int(limit);
    } else {
        self->m_limitMB = fallbackMemoryLimitMB;
        // The fallback replaces the unusable stored value, so storage and page agree. It bypasses
        // writeSetting(), so merely opening the page restarts nothing.
        co_await SharedPreferences::oomMemoryLimitMB.setAsync(fallbackMemoryLimitMB);
    }
    // Checked again because the write above may have suspended.
    if (self) {
        Q_EMIT self->settingsChanged();
    }
}

void OOMReportListViewModel::setOomKillerEnabled(bool enabled)
{
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    Q_EMIT settingsChanged();
    [[maybe_unused]] auto task = writeSetting(Setting::enabled);
}

void OOMReportListViewModel::setOomMemoryLimitMB(int megabytes)
{
    // A limit outside the offered choices is ignored without a signal.
    if (m_limitMB == megabytes || !memoryLimitChoices().contains(megabytes)) {
        return;
    }
    m_limitMB = megabytes;
    Q_EMIT settingsChanged();
    [[maybe_unused]] auto task = writeSetting(Setting::limit);
}

void OOMReportListViewModel::setOomKillerKillConnections(bool kill)
{
    if (m_killConnections == kill) {
        return;
    }
    m_killConnections = kill;
    Q_EMIT settingsChanged();
    [[maybe_unused]] auto task = writeSetting(Setting::killConnections);
}

QCoro::Task<void> OOMReportListViewModel::writeSetting(Setting setting)
{
    QPointer<OOMReportListViewModel> self(this);
    // In order: two quick changes must not land in the opposite order.
    AsyncMutex::Guard guard = co_await m_writes.lock();
    if (!self) {
        co_return;
    }
    switch (setting) {
    case Setting::enabled:
        // The member is read after the lock is held, so a write that had to wait stores the newest
        // value.
        co_await SharedPreferences::oomKillerEnabled.setAsync(self->m_enabled);
        break;
    case Setting::limit:
        co_await SharedPreferences::oomMemoryLimitMB.setAsync(self->m_limitMB);
        break;
    case Setting::killConnections:
        co_await SharedPreferences::oomKillerKillConnections.setAsync(self->m_killConnections);
        break;
    }
    if (self) {
        // The guard is still held here, so a second change waits until this restart is over before
        // it stores and restarts in turn.
        co_await self->restartService();
    }
}

QCoro::Task<void> OOMReportListViewModel::restartService()
{
    QPointer<OOMReportListViewModel> self(this);
    QPointer<TunnelControl> tunnel = m_tunnel;
    if (!tunnel || !tunnel->hasProfile()) {
        co_return;
    }
    const TunnelStatus status = tunnel->status();
    // Only a service that is starting or running is restarted; in any other state the stored value
    // is left for its next start.
    if (status != TunnelStatus::connecting && status != TunnelStatus::connected && status != TunnelStatus::reasserting) {
        co_return;
    }
    // A cancelled restart is passed over silently, while other standard exceptions are shown as an
    // alert if the page's model still exists.
    try {
        co_await tunnel->restart({});
    } catch (const CancelledError&) {
    } catch (const std::exception& error) {
        if (self) {
            self->setAlert(AlertState(QStringLiteral("restart service"), error));
        }
    }
}

QCoro::Task<void> OOMReportListViewModel::fetchMemoryReport()
{
    QPointer<OOMReportListViewModel> self(this);
    const TunnelStatus status = m_tunnel ? m_tunnel->status() : TunnelStatus::disconnected;
    // Stricter than restartService(): a service that is still connecting gets the alert too.
    if (status != TunnelStatus::connected && status != TunnelStatus::reasserting) {
        setAlert(AlertState::fromErrorMessage(KelvraBundleWords::standard(QStringLiteral("Service not started"))));
        co_return;
    }
    if (auto client = ZovavuNewStandaloneCommandClient()) {
        try {
            co_await client->triggerOOMReport();
        } catch (const std::exception&) {
            // Nothing to tell: the list simply shows no new report.
        }
    }
    // The list is reloaded even if the trigger failed or there was no client.
    if (self) {
        co_await self->reloadAfterTrigger();
    }
}

} // namespace kelvra
