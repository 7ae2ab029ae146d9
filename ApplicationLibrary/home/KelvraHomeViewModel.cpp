// The home screen's stored state, what is derived from it, the navigation between its
// sheets and the handlers of appearance, activation, language and the one-second tick.

#include "ApplicationLibrary/home/KelvraHomeViewModel.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/localization/KelvraLocaleStorage.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosure.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/tunnel/TunnelControl.h"

#include <QGuiApplication>
#include <QPointer>

namespace kelvra {
namespace {

// One flag for the whole process: a home view made later starts past the splash.
bool s_bootstrapCompleted = false;

void logApp(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("app"), message); }

} // namespace

KelvraHomeViewModel::KelvraHomeViewModel(KelvraHomeEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_bootstrapCompleted(s_bootstrapCompleted)
    , m_language(KelvraLanguage::current())
    , m_now(QDateTime::currentDateTime())
{
    m_timer.setInterval(int(m_environment.limits.tick.count()));
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { onTimerTick(QDateTime::currentDateTime()); });
    connectStores();
    updateDerived();
}

KelvraHomeViewModel::~KelvraHomeViewModel()
{
    m_lifetime.cancel();
    m_viewToken.cancel();
    m_refreshToken.cancel();
}

bool KelvraHomeViewModel::processBootstrapCompleted() { return s_bootstrapCompleted; }

void KelvraHomeViewModel::connectStores()
{
    KelvraAccountStore& account = m_environment.account;
    KelvraRegionManager& regions = m_environment.regions;
    TunnelControl& tunnel = m_environment.tunnel;
    const auto derive = [this] { updateDerived(); };
    const auto changed = [this] { Q_EMIT connectionChanged(); };

    QObject::connect(&account, &KelvraAccountStore::sessionRestoredChanged, this, derive);
    for (auto signal : { &KelvraRegionManager::isLoadingChanged, &KelvraRegionManager::isMeasuringChanged,
             &KelvraRegionManager::isPreparingProfileChanged, &KelvraRegionManager::profilePrepareErrorChanged }) {
        QObject::connect(&regions, signal, this, derive);
        QObject::connect(&regions, signal, this, changed);
    }
    QObject::connect(&regions, &KelvraRegionManager::profileReadyChanged, this, [this, derive, changed] {
        derive();
        changed();
        handleProfileReadyChange(m_environment.regions.profileReady());
    });
    QObject::connect(&regions, &KelvraRegionManager::subscriptionProfileRevisionChanged, this,
        [this] { handleProfileListRevisionChange(m_environment.regions.subscriptionProfileRevision()); });
    QObject::connect(&regions, &KelvraRegionManager::regionsChanged, this, changed);
    QObject::connect(&regions, &KelvraRegionManager::selectedRegionChanged, this, changed);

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

void KelvraHomeViewModel::updateDerived()
{
    const KelvraRegionManager& regions = m_environment.regions;
    const bool restored = m_environment.account.sessionRestored();
    const bool regionsSettled = regionsIdle() && (regions.profileReady() || regions.profilePrepareError().has_value());
    const bool settled = restored && (m_bootstrapTimedOut || regionsSettled);
    const bool ready = restored && (settled || m_bootstrapCompleted);
    const bool covered = m_showMenu || std::any_of(m_sheets.begin(), m_sheets.end(), pausesRefresh);
    const bool refreshAllowed = ready && !covered;
    const bool column = settled || m_bootstrapCompleted;

    const bool settledChanged = settled != m_bootstrapSettled;
    const bool readyChanged = ready != m_homeReady;
    const bool refreshChanged = refreshAllowed != m_visibleRefreshAllowed;
    const bool columnChanged = column != m_showsMainColumn;
    m_bootstrapSettled = settled;
    m_homeReady = ready;
    m_visibleRefreshAllowed = refreshAllowed;
    m_showsMainColumn = column;

    if (settledChanged) {
        Q_EMIT bootstrapSettledChanged();
        if (settled) {
            markBootstrapCompleted();
        }
    }
    if (readyChanged) {
        Q_EMIT homeReadyChanged();
    }
    if (refreshChanged) {
        Q_EMIT visibleRefreshAllowedChanged();
        restartRefreshLoop();
    }
    if (columnChanged) {
        Q_EMIT showsMainColumnChanged();
        if (column && m_appeared) {
            logButtonState();
        }
    }
}

void KelvraHomeViewModel::setShowMenu(bool shown)
{
    if (m_showMenu != shown) {
        m_showMenu = shown;
        Q_EMIT showMenuChanged();
        updateDerived();
    }
}

void KelvraHomeViewModel::setPresented(KelvraHomeSheet sheet, bool presented)
{
    if (m_sheets.contains(sheet) == presented) {
        return;
    }
    if (presented) {
        m_sheets.insert(sheet);
    } else {
        m_sheets.remove(sheet);
    }
    Q_EMIT sheetChanged(sheet, presented);
    updateDerived();
}

void KelvraHomeViewModel::setRecoveryBusy(bool busy)
{
    if (m_recoveryBusy != busy) {
        m_recoveryBusy = busy;
        Q_EMIT recoveryBusyChanged();
    }
}

void KelvraHomeViewModel::setConnectError(std::optional<QString> text)
{
    if (m_connectError != text) {
        m_connectError = std::move(text);
        Q_EMIT connectErrorChanged();
    }
}

void KelvraHomeViewModel::setOpenDevicesAfterSignIn(bool value)
{
    if (m_openDevicesAfterSignIn != value) {
        m_openDevicesAfterSignIn = value;
        Q_EMIT openDevicesAfterSignInChanged();
    }
}

void KelvraHomeViewModel::setBootstrapTimedOut(bool value)
{
    if (m_bootstrapTimedOut != value) {
        m_bootstrapTimedOut = value;
        Q_EMIT bootstrapTimedOutChanged();
        updateDerived();
    }
}

void KelvraHomeViewModel::setBootstrapCompleted(bool value)
{
    if (m_bootstrapCompleted != value) {
        m_bootstrapCompleted = value;
        Q_EMIT bootstrapCompletedChanged();
        updateDerived();
    }
}

void KelvraHomeViewModel::setLanguage(KelvraLanguage language)
{
    if (m_language == language) {
        return;
    }
    m_language = language;
    Q_EMIT languageChanged();
    Q_EMIT connectionChanged();
    handleLanguageChange(language);
}

void KelvraHomeViewModel::setAppliedTunnel(std::optional<KelvraAppliedTunnel> applied)
{
    if (m_appliedTunnel != applied) {
        m_appliedTunnel = std::move(applied);
        Q_EMIT appliedTunnelChanged();
        Q_EMIT connectionChanged();
    }
}

// ---- Derived values ----

KelvraStrings KelvraHomeViewModel::strings() const { return KelvraStringCatalog::strings(m_language); }

KelvraConnectButtonState KelvraHomeViewModel::connectButtonState() const
{
    return connectButtonState(m_environment.tunnel.status());
}

KelvraConnectButtonState KelvraHomeViewModel::connectButtonState(TunnelStatus status) const
{
    return KelvraConnectButtonState::resolve(
        status, m_appliedTunnel, KelvraProfileLifecycle::State(m_environment.regions), strings());
}

bool KelvraHomeViewModel::showsIssueBanner() const
{
    const TunnelStatus status = m_environment.tunnel.status();
    return m_environment.dataPlane.issue().has_value()
        && (status == TunnelStatus::connected || status == TunnelStatus::reasserting);
}

// ---- Life of the view ----

void KelvraHomeViewModel::appear()
{
    if (m_appeared) {
        return;
    }
    m_appeared = true;
    m_viewToken = CancellationToken();
    reloadExtensionProfileTask();
    bootstrapTimeoutTask(m_viewToken);
    restartRefreshLoop();
    handleAppear();
    if (m_showsMainColumn) {
        logButtonState();
    }
    m_timer.start();
}

void KelvraHomeViewModel::disappear()
{
    if (!m_appeared) {
        return;
    }
    m_appeared = false;
    m_timer.stop();
    m_refreshToken.cancel();
    m_viewToken.cancel();
}

// ---- Navigation ----

void KelvraHomeViewModel::openFromDrawer(KelvraHomeSheet sheet)
{
    setShowMenu(false);
    setPresented(sheet, true);
}

void KelvraHomeViewModel::requestSignInFromAccount()
{
    setPresented(KelvraHomeSheet::account, false);
    setOpenDevicesAfterSignIn(false);
    setPresented(KelvraHomeSheet::auth, true);
}

void KelvraHomeViewModel::requestSignInFromDevices()
{
    setPresented(KelvraHomeSheet::devices, false);
    setOpenDevicesAfterSignIn(true);
    setPresented(KelvraHomeSheet::auth, true);
}

void KelvraHomeViewModel::handleSignedIn()
{
    setPresented(KelvraHomeSheet::auth, false);
    if (m_openDevicesAfterSignIn) {
        setOpenDevicesAfterSignIn(false);
        setPresented(KelvraHomeSheet::devices, true);
    } else {
        setPresented(KelvraHomeSheet::account, true);
    }
}

void KelvraHomeViewModel::openDiagnosticsFromSupport()
{
    setPresented(KelvraHomeSheet::support, false);
    setPresented(KelvraHomeSheet::diagnostics, true);
}

void KelvraHomeViewModel::openLicensesFromAbout()
{
    setPresented(KelvraHomeSheet::about, false);
    setPresented(KelvraHomeSheet::licenses, true);
}

void KelvraHomeViewModel::backFromDiagnostics()
{
    setPresented(KelvraHomeSheet::diagnostics, false);
    setPresented(KelvraHomeSheet::support, true);
}

void KelvraHomeViewModel::backFromLicenses()
{
    setPresented(KelvraHomeSheet::licenses, false);
    setPresented(KelvraHomeSheet::about, true);
}

void KelvraHomeViewModel::closeRegionPicker()
{
    setPresented(KelvraHomeSheet::region, false);
    reloadExtensionProfileTask();
}

void KelvraHomeViewModel::selectLanguage(KelvraLanguage language)
{
    KelvraLocaleStorage::save(language);
    setLanguage(language);
    setPresented(KelvraHomeSheet::language, false);
}

void KelvraHomeViewModel::acceptVPNDisclosure()
{
    KelvraVPNDisclosure::accept();
    setPresented(KelvraHomeSheet::vpnDisclosure, false);
    rerunConnectAction();
}

void KelvraHomeViewModel::declineVPNDisclosure() { setPresented(KelvraHomeSheet::vpnDisclosure, false); }

// ---- Handlers ----

void KelvraHomeViewModel::markBootstrapCompleted()
{
    if (m_bootstrapCompleted) {
        return;
    }
    s_bootstrapCompleted = true;
    const KelvraRegionManager& regions = m_environment.regions;
    logApp(QStringLiteral("Bootstrap done profileReady=%1 regions=%2")
               .arg(regions.profileReady() ? QStringLiteral("true") : QStringLiteral("false"))
               .arg(regions.regions().size()));
    setBootstrapCompleted(true);
}

void KelvraHomeViewModel::handleBecameActive()
{
    TunnelControl& tunnel = m_environment.tunnel;
    if (tunnel.hasProfile()) {
        tunnel.refreshStatus();
    }
    refreshAccountAfterActivation();
}

QCoro::Task<void> KelvraHomeViewModel::refreshAccountAfterActivation()
{
    KelvraAccountStore& account = m_environment.account;
    if (!account.session() || !account.session()->isValid()) {
        co_return;
    }
    QPointer<KelvraAccountStore> store(&account);
    try {
        co_await store->refreshAccountDetails(m_lifetime);
    } catch (...) {
        // The account keeps its previous details; activation reports nothing.
    }
}

void KelvraHomeViewModel::handleLanguageChange(KelvraLanguage language)
{
    KelvraRegionManager& regions = m_environment.regions;
    if (regions.currentLanguage() != language) {
        regions.setLanguage(language);
    }
}

void KelvraHomeViewModel::handleAppear()
{
    logApp(QStringLiteral("Home view opened language=%1 version=%2").arg(m_language.rawValue(), KelvraUiConfig::version()));
    if (m_bootstrapSettled) {
        markBootstrapCompleted();
    }
}

void KelvraHomeViewModel::onTimerTick(const QDateTime& date)
{
    if (m_now != date) {
        m_now = date;
        Q_EMIT nowChanged();
    }
    setAppliedTunnel(KelvraTunnelStateStore::shared().applied());
    const TunnelControl& tunnel = m_environment.tunnel;
    const bool connected = tunnel.hasProfile() && tunnel.status() == TunnelStatus::connected;
    const std::optional<KelvraRegionItem>& selected = m_environment.regions.selectedRegion();
    m_environment.dataPlane.update(connected, selected ? std::optional(selected->quality) : std::nullopt,
        selected ? selected->latencyMs : std::nullopt);
}

void KelvraHomeViewModel::setLastDisconnectReason(const QString& reason) { m_environment.diagnostics.lastDisconnectReason = reason; }

} // namespace kelvra
