#pragma once
// The home screen's state and flows, apart from its widgets: the start-up conditions behind
// the splash, the sheets and the drawer, the connect press (cancel, disconnect, the VPN
// disclosure, start with the profile preparation and the watch that follows), the recovery
// of a tunnel that carries no traffic, the one-second tick, the visible-status refresh loop
// and the reactions to a ready profile, a changed profile list, activation and a new
// language. Every step of a flow goes to the diagnostics journal.
//
// The view calls appear() when it first shows and disappear() when it leaves its window;
// the view's tasks run in between. Each flow is one coroutine that keeps a QPointer to the
// model and re-checks it after every suspension. Main thread.

#include "ApplicationLibrary/home/KelvraConnectButtonState.h"
#include "ApplicationLibrary/home/KelvraHomeEnvironment.h"
#include "ApplicationLibrary/home/KelvraHomeSheet.h"
#include "ApplicationLibrary/home/KelvraHostWindowReference.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/regions/KelvraRecoveryStrings.h"
#include "Library/core/CancellationToken.h"
#include "Library/storage/KelvraTunnelState.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <optional>

namespace kelvra {

class KelvraHomeViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool recoveryBusy READ recoveryBusy NOTIFY recoveryBusyChanged)
    Q_PROPERTY(std::optional<QString> connectError READ connectError NOTIFY connectErrorChanged)
    Q_PROPERTY(bool showMenu READ showMenu WRITE setShowMenu NOTIFY showMenuChanged)
    Q_PROPERTY(bool openDevicesAfterSignIn READ openDevicesAfterSignIn NOTIFY openDevicesAfterSignInChanged)
    Q_PROPERTY(bool bootstrapTimedOut READ bootstrapTimedOut NOTIFY bootstrapTimedOutChanged)
    Q_PROPERTY(bool bootstrapCompleted READ bootstrapCompleted NOTIFY bootstrapCompletedChanged)
    Q_PROPERTY(bool bootstrapSettled READ bootstrapSettled NOTIFY bootstrapSettledChanged)
    Q_PROPERTY(bool homeReady READ homeReady NOTIFY homeReadyChanged)
    Q_PROPERTY(bool visibleRefreshAllowed READ visibleRefreshAllowed NOTIFY visibleRefreshAllowedChanged)
    Q_PROPERTY(bool showsMainColumn READ showsMainColumn NOTIFY showsMainColumnChanged)
    Q_PROPERTY(kelvra::KelvraLanguage language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    Q_PROPERTY(std::optional<kelvra::KelvraAppliedTunnel> appliedTunnel READ appliedTunnel NOTIFY appliedTunnelChanged)

public:
    explicit KelvraHomeViewModel(KelvraHomeEnvironment environment, QObject* parent = nullptr);
    ~KelvraHomeViewModel() override;

    const KelvraHomeEnvironment& environment() const { return m_environment; }
    const KelvraHomeLimits& limits() const { return m_environment.limits; }

    // ---- Stored state ----

    bool recoveryBusy() const { return m_recoveryBusy; }
    // The last failed start or stop, shown under the connection section.
    const std::optional<QString>& connectError() const { return m_connectError; }
    bool showMenu() const { return m_showMenu; }
    void setShowMenu(bool shown);
    bool isPresented(KelvraHomeSheet sheet) const { return m_sheets.contains(sheet); }
    void setPresented(KelvraHomeSheet sheet, bool presented);
    bool openDevicesAfterSignIn() const { return m_openDevicesAfterSignIn; }
    bool bootstrapTimedOut() const { return m_bootstrapTimedOut; }
    bool bootstrapCompleted() const { return m_bootstrapCompleted; }
    KelvraLanguage language() const { return m_language; }
    void setLanguage(KelvraLanguage language);
    const QDateTime& now() const { return m_now; }
    const std::optional<KelvraAppliedTunnel>& appliedTunnel() const { return m_appliedTunnel; }
    KelvraHostWindowReference& hostWindow() { return m_hostWindow; }

    // ---- Derived ----

    // The session is restored and the regions have settled (or the start-up timed out).
    bool bootstrapSettled() const { return m_bootstrapSettled; }
    bool homeReady() const { return m_homeReady; }
    // The home is ready and neither the drawer nor a sheet other than the VPN disclosure
    // covers it.
    bool visibleRefreshAllowed() const { return m_visibleRefreshAllowed; }
    // The main column replaces the splash (and stays once it has).
    bool showsMainColumn() const { return m_showsMainColumn; }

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
    bool appeared() const { return m_appeared; }

    // ---- Connect, cancel, disconnect ----

    // The connect button's action: runs connectButtonTapped with `state` in a task of its own.
    void connectButtonAction(KelvraConnectButtonState state);
    QCoro::Task<void> connectButtonTapped(KelvraConnectButtonState state);
    // The press again with the state of this moment (after the disclosure was accepted).
    QCoro::Task<void> rerunConnectAction();
    QCoro::Task<void> toggleTunnel();
    // The preparation step of a start: the selected region's engine profile with the
    // current routing policy.
    QCoro::Task<void> prepareForConnect();
    QCoro::Task<void> waitForTunnelStatus();
    // "button_state_resolved status=… mode=…" for the tunnel's status now.
    void logButtonState();

    // ---- Recovery ----

    void startDisconnectAndRefresh();
    QCoro::Task<void> disconnectAndRefresh();

    // ---- Navigation ----

    // The drawer's items: the drawer closes, then the sheet opens.
    void openFromDrawer(KelvraHomeSheet sheet);
    // Sign-in asked from the account screen (ends on the account screen) or from the devices
    // screen (ends on the devices screen).
    void requestSignInFromAccount();
    void requestSignInFromDevices();
    void handleSignedIn();
    void openDiagnosticsFromSupport();
    void openLicensesFromAbout();
    // Back from a screen opened from another sheet returns to that sheet.
    void backFromDiagnostics();
    void backFromLicenses();
    // The region picker's back action: the sheet closes and the extension profile reloads.
    void closeRegionPicker();
    // Stores the choice (even when unchanged), switches the screens' language, closes the sheet.
    void selectLanguage(KelvraLanguage language);
    // Stores the acceptance, closes the disclosure and runs the press again.
    void acceptVPNDisclosure();
    void declineVPNDisclosure();

    // ---- Handlers ----

    void markBootstrapCompleted();
    void handleBecameActive();
    void handleLanguageChange(KelvraLanguage language);
    void handleProfileReadyChange(bool ready);
    void handleProfileListRevisionChange(qint64 revision);
    void handleAppear();
    void onTimerTick(const QDateTime& date);

    // Whether a home view of this process already declared its start-up complete.
    static bool processBootstrapCompleted();

Q_SIGNALS:
    void recoveryBusyChanged();
    void connectErrorChanged();
    void showMenuChanged();
    void sheetChanged(kelvra::KelvraHomeSheetType::KelvraHomeSheet sheet, bool presented);
    void openDevicesAfterSignInChanged();
    void bootstrapTimedOutChanged();
    void bootstrapCompletedChanged();
    void bootstrapSettledChanged();
    void homeReadyChanged();
    void visibleRefreshAllowedChanged();
    void showsMainColumnChanged();
    void languageChanged();
    void nowChanged();
    void appliedTunnelChanged();
    // Anything the connect button, the status card or the banner show may have changed.
    void connectionChanged();

private:
    // Flows.
    QCoro::Task<void> reloadExtensionProfileTask();
    QCoro::Task<void> bootstrapTimeoutTask(CancellationToken token);
    QCoro::Task<void> visibleStatusRefreshLoop(CancellationToken token);
    QCoro::Task<void> reconnectAfterProfileListChange(quint64 generation);
    QCoro::Task<void> refreshAccountAfterActivation();
    QCoro::Task<void> stopTunnelForToggle();
    QCoro::Task<void> startTunnelForToggle();
    // True when the operation ended well within `limit` and the model is still there.
    QCoro::Task<bool> runStartOrStop(std::chrono::milliseconds limit, QCoro::Task<void> operation);
    QCoro::Task<void> awaitWithinLimit(std::chrono::milliseconds limit, QCoro::Task<void> operation);
    void restartRefreshLoop();
    bool waitingForWindow() const;
    bool regionsIdle() const;

    // State.
    void connectStores();
    void updateDerived();
    void setRecoveryBusy(bool busy);
    void setConnectError(std::optional<QString> text);
    void setOpenDevicesAfterSignIn(bool value);
    void setBootstrapTimedOut(bool value);
    void setBootstrapCompleted(bool value);
    void setAppliedTunnel(std::optional<KelvraAppliedTunnel> applied);
    void setLastDisconnectReason(const QString& reason);

    KelvraHomeEnvironment m_environment;
    bool m_recoveryBusy = false;
    std::optional<QString> m_connectError;
    bool m_showMenu = false;
    QSet<KelvraHomeSheet> m_sheets;
    bool m_openDevicesAfterSignIn = false;
    bool m_bootstrapTimedOut = false;
    bool m_bootstrapCompleted;
    KelvraLanguage m_language;
    QDateTime m_now;
    std::optional<KelvraAppliedTunnel> m_appliedTunnel;
    KelvraHostWindowReference m_hostWindow;

    bool m_bootstrapSettled = false;
    bool m_homeReady = false;
    bool m_visibleRefreshAllowed = false;
    bool m_showsMainColumn = false;

    bool m_appeared = false;
    QTimer m_timer;
    // Cancelled when the view leaves its window (and when the model goes).
    CancellationToken m_viewToken;
    // Cancelled whenever visibleRefreshAllowed changes, so the loop starts anew.
    CancellationToken m_refreshToken;
    // Cancelled when the model goes: ends the waits of presses and recoveries.
    CancellationToken m_lifetime;
    // Profile preparations of a start running now.
    int m_connectPreparations = 0;
};

} // namespace kelvra
