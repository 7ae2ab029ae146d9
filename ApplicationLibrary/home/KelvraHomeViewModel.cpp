/*
 * Joins the home's parts and the application's stores into one state for the view. Most of their
 * changes leave as connectionChanged, which carries no data: the receiver reads the derived values
 * again, and these are computed on each call. Changes of the start-up, the session and the
 * navigation pass through updateDerived(), which decides whether the status refresh may run.
 * Presses are handed on to the connect flow, the recovery or the navigation, while appear() and
 * disappear() bracket the work that belongs to a shown view.
 */
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/localization/KelvraLocaleStorage.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosure.h"
#include "Library/tunnel/TunnelControl.h"

#include <QGuiApplication>
#include <QPointer>

namespace kelvra {

// The parts are built from m_environment, since the parameter has been moved from by then.
// updateDerived() runs once at the end because the signals report only later changes.
KelvraHomeViewModel::KelvraHomeViewModel(KelvraHomeEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_language(KelvraLanguage::current())
    , m_startup(m_environment.account, m_environment.regions)
    , m_connection(m_environment, m_language)
    , m_recovery(m_environment, m_connection)
    , m_tick(m_environment)
    , m_statusRefresh(m_environment.regions, m_environment.limits)
{
    connectParts();
    connectStores();
    updateDerived();
}

// The tokens are cancelled in the body, while the parts still exist; the members are destroyed
// after it.
KelvraHomeViewModel::~KelvraHomeViewModel()
{
    m_lifetime.cancel();
    m_viewToken.cancel();
}

void KelvraHomeViewModel::connectParts()
{
    const auto changed = [this] { Q_EMIT connectionChanged(); };
    QObject::connect(&m_startup, &KelvraHomeStartup::phaseChanged, this, &KelvraHomeViewModel::handleStartupPhaseChange);
    QObject::connect(&m_navigation, &KelvraHomeNavigation::showMenuChanged, this, &KelvraHomeViewModel::updateDerived);
    QObject::connect(&m_navigation, &KelvraHomeNavigation::sheetChanged, this, &KelvraHomeViewModel::updateDerived);
    QObject::connect(&m_connection, &KelvraHomeConnectFlow::connectErrorChanged, this, changed);
    // The flow only reports that the disclosure is needed. The press it interrupted is run again
    // by acceptVPNDisclosure().
    QObject::connect(&m_connection, &KelvraHomeConnectFlow::disclosureRequired, this,
        [this] { m_navigation.setPresented(KelvraHomeSheet::vpnDisclosure, true); });
    QObject::connect(&m_recovery, &KelvraHomeRecovery::recoveryBusyChanged, this, changed);
    QObject::connect(&m_tick, &KelvraHomeTick::appliedTunnelChanged, this, changed);
}

void KelvraHomeViewModel::connectStores()
{
    // The environment is const, but its stores are held by reference, so they can still be changed
    // through it.
    KelvraRegionManager& regions = m_environment.regions;
    TunnelControl& tunnel = m_environment.tunnel;
    const auto changed = [this] { Q_EMIT connectionChanged(); };

    QObject::connect(&m_environment.account, &KelvraAccountStore::sessionRestoredChanged, this, &KelvraHomeViewModel::updateDerived);
    for (auto signal : { &KelvraRegionManager::isLoadingChanged, &KelvraRegionManager::isMeasuringChanged,
             &KelvraRegionManager::isPreparingProfileChanged, &KelvraRegionManager::profilePrepareErrorChanged,
             &KelvraRegionManager::regionsChanged, &KelvraRegionManager::selectedRegionChanged }) {
        QObject::connect(&regions, signal, this, changed);
    }
    // The view is told first; then a profile that has become ready makes the tunnel reload.
    QObject::connect(&regions, &KelvraRegionManager::profileReadyChanged, this, [this, changed] {
        changed();
        handleProfileReadyChange(m_environment.regions.profileReady());
    });
    QObject::connect(&regions, &KelvraRegionManager::subscriptionProfileRevisionChanged, this,
        [this] { handleProfileListRevisionChange(m_environment.regions.subscriptionProfileRevision()); });

    QObject::connect(&tunnel, &TunnelControl::statusChanged, this, [this, changed] {
        changed();
        logButtonState();
    });
    QObject::connect(&tunnel, &TunnelControl::hasProfileChanged, this, changed);
    QObject::connect(&tunnel, &TunnelControl::isBusyChanged, this, changed);
    QObject::connect(&m_environment.dataPlane, &KelvraDataPlaneMonitor::issueChanged, this, changed);

    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            handleBecameActive();
        }
    });
}

// ---- State ----

void KelvraHomeViewModel::updateDerived() { m_statusRefresh.setAllowed(visibleRefreshAllowed()); }

// The refresh permission is brought up to date before the view hears of the phase. Without a shown
// view nothing is logged here; appear() logs the state if the column is complete by then.
void KelvraHomeViewModel::handleStartupPhaseChange()
{
    updateDerived();
    Q_EMIT startupPhaseChanged();
    if (showsMainColumn() && m_appeared) {
        logButtonState();
    }
}

void KelvraHomeViewModel::setLanguage(KelvraLanguage language)
{
    if (m_language == language) {
        return;
    }
    // Stored before the signals, because their receivers read strings() and must get the new
    // language. The region manager is told last.
    m_language = language;
    Q_EMIT languageChanged();
    Q_EMIT connectionChanged();
    handleLanguageChange(language);
}

KelvraStrings KelvraHomeViewModel::strings() const { return KelvraStringCatalog::strings(m_language); }

KelvraConnectButtonState KelvraHomeViewModel::connectButtonState() const
{
    return connectButtonState(m_environment.tunnel.status());
}

KelvraConnectButtonState KelvraHomeViewModel::connectButtonState(TunnelStatus status) const
{
    return KelvraConnectButtonState::resolve(
        status, appliedTunnel(), KelvraProfileLifecycle::State(m_environment.regions), strings());
}

// An issue alone is not enough: the banner goes when the tunnel stops, even if the monitor still
// holds its issue. Reasserting counts as running.
bool KelvraHomeViewModel::showsIssueBanner() const
{
    const TunnelStatus status = m_environment.tunnel.status();
    return m_environment.dataPlane.issue().has_value()
        && (status == TunnelStatus::connected || status == TunnelStatus::reasserting);
}

void KelvraHomeViewModel::logButtonState()
{
    // Read once and passed on, so that the status and the mode in the line belong together.
    const TunnelStatus status = m_environment.tunnel.status();
    KelvraDiagnosticsLogger::log(QStringLiteral("connect"),
        QStringLiteral("button_state_resolved status=%1 mode=%2").arg(rawValue(status)).arg(journalName(connectButtonState(status).buttonMode)));
}

// ---- Life of the view ----

void KelvraHomeViewModel::appear()
{
    // The view calls this on every show event, also when its window returns from the tray with the
    // tasks still running.
    if (m_appeared) {
        return;
    }
    m_appeared = true;
    // disappear() cancels the token, so each appearance starts with a new one.
    m_viewToken = CancellationToken();
    // Not awaited: a QCoro task runs at once up to its first suspension, and the rest of appear()
    // goes on while the reload is pending.
    reloadExtensionProfileTask();
    m_startup.waitForTimeout(limits().bootstrapTimeout, m_viewToken);
    m_statusRefresh.start();
    handleAppear();
    if (showsMainColumn()) {
        logButtonState();
    }
    m_tick.start();
}

// Does nothing unless appear() ran before. Clearing the flag lets a later show start everything
// again.
void KelvraHomeViewModel::disappear()
{
    if (!m_appeared) {
        return;
    }
    m_appeared = false;
    m_tick.stop();
    m_statusRefresh.stop();
    m_viewToken.cancel();
}

void KelvraHomeViewModel::handleAppear()
{
    KelvraDiagnosticsLogger::log(QStringLiteral("app"),
        QStringLiteral("Home view opened language=%1 version=%2").arg(m_language.rawValue(), KelvraUiConfig::version()));
    // A start-up that settled before the view appeared is marked completed here, before appear()
    // asks whether the main column shows.
    if (m_startup.settled()) {
        m_startup.markCompleted();
    }
}

QCoro::Task<void> KelvraHomeViewModel::reloadExtensionProfileTask()
{
    co_await m_environment.tunnel.reload();
}

// ---- Actions ----

void KelvraHomeViewModel::connectButtonAction(KelvraConnectButtonState state) { connectButtonTapped(std::move(state)); }

// Returns the flow's own task for a caller that wants to await it. connectButtonAction() drops the
// task, which in QCoro leaves the coroutine running.
QCoro::Task<void> KelvraHomeViewModel::connectButtonTapped(KelvraConnectButtonState state)
{
    return m_connection.connectButtonTapped(std::move(state));
}

void KelvraHomeViewModel::startDisconnectAndRefresh() { m_recovery.disconnectAndRefresh(); }

void KelvraHomeViewModel::closeRegionPicker()
{
    m_navigation.setPresented(KelvraHomeSheet::region, false);
    reloadExtensionProfileTask();
}

void KelvraHomeViewModel::selectLanguage(KelvraLanguage language)
{
    // Saved before the switch, so code that reacts to languageChanged already finds the choice
    // stored. setLanguage() returns early for the language in use, but the sheet closes all the
    // same.
    KelvraLocaleStorage::save(language);
    setLanguage(language);
    m_navigation.setPresented(KelvraHomeSheet::language, false);
}

// The acceptance is stored before the press is repeated. The button state is resolved again, since
// the one from the first press may be out of date.
void KelvraHomeViewModel::acceptVPNDisclosure()
{
    KelvraVPNDisclosure::accept();
    m_navigation.setPresented(KelvraHomeSheet::vpnDisclosure, false);
    m_connection.connectButtonTapped(connectButtonState());
}

// ---- Handlers ----

void KelvraHomeViewModel::handleBecameActive()
{
    TunnelControl& tunnel = m_environment.tunnel;
    // Without a profile the status is left alone; the account is refreshed in either case.
    if (tunnel.hasProfile()) {
        tunnel.refreshStatus();
    }
    refreshAccountAfterActivation();
}

QCoro::Task<void> KelvraHomeViewModel::refreshAccountAfterActivation()
{
    KelvraAccountStore& account = m_environment.account;
    // Without a valid session there is nothing to refresh, and the task ends before it asks the
    // store.
    if (!account.session() || !account.session()->isValid()) {
        co_return;
    }
    QPointer<KelvraAccountStore> store(&account);
    try {
        // Bound to m_lifetime and not to the view's token, so hiding the home does not end the
        // refresh.
        co_await store->refreshAccountDetails(m_lifetime);
    } catch (...) {
        // The account keeps its previous details; activation reports nothing.
    }
}

void KelvraHomeViewModel::handleLanguageChange(KelvraLanguage language)
{
    KelvraRegionManager& regions = m_environment.regions;
    // The manager is left alone when it already has this language.
    if (regions.currentLanguage() != language) {
        regions.setLanguage(language);
    }
}

// Only a profile becoming ready reloads the tunnel; the loss of one reaches the view through
// connectionChanged alone.
void KelvraHomeViewModel::handleProfileReadyChange(bool ready)
{
    if (ready) {
        reloadExtensionProfileTask();
    }
}

} // namespace kelvra
