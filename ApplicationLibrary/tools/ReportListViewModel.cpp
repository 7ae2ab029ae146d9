/*
 * Presents the reports of one type by asking the environments object for its ReportManager at each
 * call, so no list is stored here. A missing manager means an empty list or a skipped reload. The
 * environments' reportsChanged signal is passed on as changed, which also tells the page that
 * loading has ended. Coroutines that use the object after a suspension check a QPointer first,
 * because it can be destroyed while they wait.
 */
#include "ApplicationLibrary/tools/ReportListViewModel.h"

#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/storage/ReportManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

namespace kelvra {

ReportListViewModel::ReportListViewModel(ExtensionEnvironments& environments, ReportType type, QObject* parent)
    : QObject(parent)
    , m_environments(&environments)
    , m_type(type)
{
    QObject::connect(&environments, &ExtensionEnvironments::reportsChanged, this, &ReportListViewModel::changed);
}

ExtensionEnvironments* ReportListViewModel::environments() const { return m_environments; }

ReportManager* ReportListViewModel::manager() const
{
    // The QPointer turns null once the environments object is destroyed, so callers must handle a
    // null manager.
    if (!m_environments) {
        return nullptr;
    }
    return m_environments->reportManager(m_type);
}

QList<EngineReport> ReportListViewModel::reports() const
{
    ReportManager* manager = this->manager();
    return manager ? manager->reports() : QList<EngineReport>();
}

void ReportListViewModel::setAlert(std::optional<AlertState> alert)
{
    m_alert = std::move(alert);
    Q_EMIT alertChanged();
}

void ReportListViewModel::finishLoading()
{
    // The flag starts true and is not raised again, so later visits reload without a loading state
    // or this extra signal.
    if (m_isLoading) {
        m_isLoading = false;
        Q_EMIT changed();
    }
}

QCoro::Task<void> ReportListViewModel::appear()
{
    QPointer<ReportListViewModel> self(this);
    if (ReportManager* manager = this->manager()) {
        co_await manager->reload();
    }
    if (self) {
        self->finishLoading();
    }
}

QCoro::Task<void> ReportListViewModel::deleteAll()
{
    if (ReportManager* manager = this->manager()) {
        co_await manager->deleteAll();
    }
}

QCoro::Task<void> ReportListViewModel::reloadAfterTrigger()
{
    QPointer<ReportListViewModel> self(this);
    try {
        co_await sleepFor(triggerReloadDelay);
    } catch (const CancelledError&) {
    }
    // A cancelled sleep lands here too, so cancelling shortens the wait but does not skip the
    // reload.
    if (self) {
        if (ReportManager* manager = self->manager()) {
            co_await manager->reload();
        }
    }
}

#ifdef KELVRA_CRASH_TRIGGERS
QCoro::Task<void> ReportListViewModel::triggerCrash(bool native)
{
    QPointer<ReportListViewModel> self(this);
    if (auto client = ZovavuNewStandaloneCommandClient()) {
        try {
            co_await (native ? client->triggerNativeCrash() : client->triggerGoCrash());
        } catch (const std::exception&) {
            // The host ends without answering; that is the crash asked for.
        }
    }
    if (self) {
        co_await self->reloadAfterTrigger();
    }
}
#endif

} // namespace kelvra
