#pragma once
// The home screen's state and flows, apart from its widgets, as a front over parts that own
// their state: the start-up behind the splash (KelvraHomeStartup), the drawer and the sheets
// (KelvraHomeNavigation), the connect press with its start, stop and watch
// (KelvraHomeConnectFlow), the recovery of a tunnel that carries no traffic
// (KelvraHomeRecovery), the one-second tick (KelvraHomeTick) and the visible-status refresh
// loop (KelvraHomeStatusRefresh). The front keeps the screen's language, what is derived
// from the parts together, the life of the view and the reactions to a ready profile, a
// changed profile list, activation and a new language. Every step of a flow goes to the
// diagnostics journal.
//
// The view calls appear() when it first shows and disappear() when it leaves its window;
// the view's tasks run in between. Main thread.

#include "ApplicationLibrary/home/KelvraConnectButtonState.h"
#include "ApplicationLibrary/home/KelvraHomeConnectFlow.h"
#include "ApplicationLibrary/home/KelvraHomeEnvironment.h"
#include "ApplicationLibrary/home/KelvraHomeNavigation.h"
#include "ApplicationLibrary/home/KelvraHomeRecovery.h"
#include "ApplicationLibrary/home/KelvraHomeStartup.h"
#include "ApplicationLibrary/home/KelvraHomeStatusRefresh.h"
#include "ApplicationLibrary/home/KelvraHomeTick.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/regions/KelvraRecoveryStrings.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QObject>

namespace kelvra {

class KelvraHomeViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::KelvraHomeStartupPhase startupPhase READ startupPhase NOTIFY startupPhaseChanged)
    Q_PROPERTY(bool showsMainColumn READ showsMainColumn NOTIFY startupPhaseChanged)
    Q_PROPERTY(kelvra::KelvraLanguage language READ language WRITE setLanguage NOTIFY languageChanged)

public:
    explicit KelvraHomeViewModel(KelvraHomeEnvironment environment, QObject* parent = nullptr);
    ~KelvraHomeViewModel() override;

    const KelvraHomeEnvironment& environment() const { return m_environment; }
    const KelvraHomeLimits& limits() const { return m_environment.limits; }

    // ---- Parts ----

    KelvraHomeNavigation& navigation() { return m_navigation; }
    KelvraHomeConnectFlow& connection() { return m_connection; }
    KelvraHomeRecovery& recovery() { return m_recovery; }
    KelvraHomeStartup& startup() { return m_startup; }

    // ---- State ----

    KelvraHomeStartupPhase startupPhase() const { return m_startup.phase(); }
    // The main column replaces the splash (and stays once it has).
    bool showsMainColumn() const { return m_startup.completed(); }
    // The home is ready and neither the drawer nor a sheet other than the VPN disclosure
    // covers it.
    bool visibleRefreshAllowed() const { return m_startup.homeReady() && !m_navigation.coversHome(); }
    KelvraLanguage language() const { return m_language; }
    void setLanguage(KelvraLanguage language);
    const std::optional<KelvraAppliedTunnel>& appliedTunnel() const { return m_tick.appliedTunnel(); }
    const std::optional<QString>& connectError() const { return m_connection.connectError(); }
    bool recoveryBusy() const { return m_recovery.recoveryBusy(); }
    KelvraHostWindowReference& hostWindow() { return m_statusRefresh.hostWindow(); }

    // ---- Derived ----

    // Built anew on every call, for the current language.
    KelvraStrings strings() const;
    KelvraRecoveryStrings recoveryStrings() const { return KelvraRecoveryStrings(m_language); }
    // The state of the button for the tunnel's status now, or for `status`.
    KelvraConnectButtonState connectButtonState() const;
    KelvraConnectButtonState connectButtonState(TunnelStatus status) const;
    // Whether the data-plane banner shows: an issue while the tunnel runs.
    bool showsIssueBanner() const;

    // ---- Life of the view ----

    // The first show: the extension-profile reload, the bootstrap timeout and the refresh
    // loop start, the tick runs, the appearance line is written.
    void appear();
    // The view left its window: its tasks are cancelled and the tick stops.
    void disappear();

    // ---- Actions ----

    // The connect button's action: runs connectButtonTapped with `state` in a task of its own.
    void connectButtonAction(KelvraConnectButtonState state);
    QCoro::Task<void> connectButtonTapped(KelvraConnectButtonState state);
    // The banner's action: runs the recovery in a task of its own.
    void startDisconnectAndRefresh();
    // The region picker's back action: the sheet closes and the extension profile reloads.
    void closeRegionPicker();
    // Stores the choice (even when unchanged), switches the screens' language, closes the sheet.
    void selectLanguage(KelvraLanguage language);
    // Stores the acceptance, closes the disclosure and runs the press again with the state of
    // this moment.
    void acceptVPNDisclosure();
    // "button_state_resolved status=… mode=…" for the tunnel's status now.
    void logButtonState();

    // ---- Handlers ----

    void handleBecameActive();
    void handleProfileListRevisionChange(qint64 revision) { m_connection.handleProfileListRevisionChange(revision); }
    void onTimerTick(const QDateTime& date) { m_tick.onTimerTick(date); }

Q_SIGNALS:
    void startupPhaseChanged();
    void languageChanged();
    // Anything the connect button, the status card or the banner show may have changed.
    void connectionChanged();

private:
    void connectStores();
    void connectParts();
    void updateDerived();
    void handleStartupPhaseChange();
    void handleLanguageChange(KelvraLanguage language);
    void handleProfileReadyChange(bool ready);
    void handleAppear();
    QCoro::Task<void> reloadExtensionProfileTask();
    QCoro::Task<void> refreshAccountAfterActivation();

    // Declared first: the parts hold references to the environment and the language.
    const KelvraHomeEnvironment m_environment;
    KelvraLanguage m_language;
    KelvraHomeStartup m_startup;
    KelvraHomeNavigation m_navigation;
    KelvraHomeConnectFlow m_connection;
    KelvraHomeRecovery m_recovery;
    KelvraHomeTick m_tick;
    KelvraHomeStatusRefresh m_statusRefresh;
    bool m_appeared = false;
    // Cancelled when the view leaves its window (and when the model goes).
    CancellationToken m_viewToken;
    // Cancelled when the model goes: ends an account refresh after activation.
    CancellationToken m_lifetime;
};

} // namespace kelvra
