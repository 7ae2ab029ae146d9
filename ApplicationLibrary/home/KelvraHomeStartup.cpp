/*
 * Decides when the home may leave its splash. Signals from the account store and the region
 * manager all lead to update(), which completes the start-up once settled() holds.
 * waitForTimeout() relaxes that condition by moving a waiting start-up to timedOut, after which
 * only the session counts. Completion is also kept in a process-wide flag that the constructor
 * reads.
 */
#include "ApplicationLibrary/home/KelvraHomeStartup.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"

#include <QPointer>

namespace kelvra {
namespace {

// One flag for the whole process: a home made later starts past the splash.
bool s_startupCompleted = false;

} // namespace

KelvraHomeStartup::KelvraHomeStartup(const KelvraAccountStore& account, const KelvraRegionManager& regions, QObject* parent)
    : QObject(parent)
    , m_account(account)
    , m_regions(regions)
    , m_phase(s_startupCompleted ? KelvraHomeStartupPhase::completed : KelvraHomeStartupPhase::waiting)
{
    const auto update = [this] { this->update(); };
    QObject::connect(&account, &KelvraAccountStore::sessionRestoredChanged, this, update);
    for (auto signal : { &KelvraRegionManager::isLoadingChanged, &KelvraRegionManager::isMeasuringChanged,
             &KelvraRegionManager::isPreparingProfileChanged, &KelvraRegionManager::profilePrepareErrorChanged,
             &KelvraRegionManager::profileReadyChanged }) {
        QObject::connect(&regions, signal, this, update);
    }
    // The stores may have settled before the connections were made, in which case no signal would
    // come to complete the start-up.
    update();
}

bool KelvraHomeStartup::settled() const
{
    // The session is checked before the time-out, so a time-out never completes the start-up
    // without it. With the session restored and regions still loading, the result is false while
    // waiting and true once timedOut.
    if (!m_account.sessionRestored()) {
        return false;
    }
    if (m_phase == KelvraHomeStartupPhase::timedOut) {
        return true;
    }
    const KelvraRegionManager& regions = m_regions;
    const bool idle = !regions.isLoading() && !regions.isMeasuring() && !regions.isPreparingProfile();
    // Being idle is not enough: before the first load starts nothing runs either, so a ready
    // profile or a known error is required too.
    return idle && (regions.profileReady() || regions.profilePrepareError().has_value());
}

bool KelvraHomeStartup::homeReady() const { return m_account.sessionRestored() && completed(); }

void KelvraHomeStartup::update()
{
    if (!completed() && settled()) {
        markCompleted();
    }
}

QCoro::Task<void> KelvraHomeStartup::waitForTimeout(std::chrono::milliseconds timeout, CancellationToken token)
{
    QPointer<KelvraHomeStartup> self(this);
    try {
        co_await sleepFor(timeout, token);
    } catch (const CancelledError&) {
        // Leaving the screen early ends the wait like its end would.
    }
    // The object may have been destroyed during the sleep, so no member is touched before this
    // check.
    if (!self) {
        co_return;
    }
    if (m_phase == KelvraHomeStartupPhase::waiting) {
        setPhase(KelvraHomeStartupPhase::timedOut);
        update();
    }
    KelvraDiagnosticsLogger::log(QStringLiteral("app"), QStringLiteral("Bootstrap timeout"));
}

void KelvraHomeStartup::markCompleted()
{
    if (completed()) {
        return;
    }
    // Set before phaseChanged goes out, so a home created in response already starts complete.
    s_startupCompleted = true;
    KelvraDiagnosticsLogger::log(QStringLiteral("app"),
        QStringLiteral("Bootstrap done profileReady=%1 regions=%2")
            .arg(m_regions.profileReady() ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(m_regions.regions().size()));
    setPhase(KelvraHomeStartupPhase::completed);
}

void KelvraHomeStartup::setPhase(KelvraHomeStartupPhase phase)
{
    if (m_phase != phase) {
        m_phase = phase;
        Q_EMIT phaseChanged();
    }
}

} // namespace kelvra
