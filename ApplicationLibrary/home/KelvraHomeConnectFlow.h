#pragma once
// A press of the home's connect button and what follows it: cancel a start under way, stop a
// running tunnel, ask for the VPN disclosure before the first connection, say why nothing
// can start yet, or start the tunnel with the profile preparation and watch it come up. It
// also restarts a running tunnel whose profile list changed. A failed start or stop leaves
// its reason in connectError, shown under the button. Every step goes to the diagnostics
// journal. Each flow keeps a QPointer to the part and re-checks it after every suspension.
// Main thread.

#include "ApplicationLibrary/home/KelvraConnectButtonState.h"
#include "ApplicationLibrary/home/KelvraHomeEnvironment.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kelvra {

class KelvraHomeConnectFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> connectError READ connectError NOTIFY connectErrorChanged)

public:
    // `language` is the home's screen language, read whenever a text is needed.
    KelvraHomeConnectFlow(const KelvraHomeEnvironment& environment, const KelvraLanguage& language, QObject* parent = nullptr);
    // Ends the waits of presses and reconnects under way.
    ~KelvraHomeConnectFlow() override;

    // The last failed start or stop.
    const std::optional<QString>& connectError() const { return m_connectError; }
    void setConnectError(std::optional<QString> text);

    // The press with the button's `state` as it was drawn.
    QCoro::Task<void> connectButtonTapped(KelvraConnectButtonState state);
    // Stops a running tunnel or starts a stopped one.
    QCoro::Task<void> toggleTunnel();
    // The preparation step of a start: the selected region's engine profile with the current
    // routing policy.
    QCoro::Task<void> prepareForConnect();
    // Watches a start until the tunnel leaves "disconnected" or the watch gives up.
    QCoro::Task<void> waitForTunnelStatus();
    // Stops the tunnel; a failure, a cancelled stop too, shows under the button. True when
    // the tunnel stopped.
    QCoro::Task<bool> stopTunnel();
    // The account's profile list changed (`revision` counts the changes): the installed
    // tunnel is reloaded and, when it runs and nothing else changes it meanwhile, restarted.
    void handleProfileListRevisionChange(qint64 revision);

Q_SIGNALS:
    void connectErrorChanged();
    // A press found the VPN disclosure not yet accepted.
    void disclosureRequired();

private:
    KelvraStrings strings() const;
    const KelvraHomeLimits& limits() const { return m_environment.limits; }
    QCoro::Task<void> stopTunnelForToggle();
    QCoro::Task<void> startTunnelForToggle();
    // True when the operation ended well and the part is still there.
    QCoro::Task<bool> runStartOrStop(QCoro::Task<void> operation);
    // Awaits `stop`; any failure shows under the button.
    QCoro::Task<bool> stopShowingFailure(QCoro::Task<void> stop);
    QCoro::Task<void> reconnectAfterProfileListChange(quint64 generation);

    const KelvraHomeEnvironment& m_environment;
    const KelvraLanguage& m_language;
    std::optional<QString> m_connectError;
    // Profile preparations of a start running now.
    std::shared_ptr<int> m_connectPreparations = std::make_shared<int>(0);
    CancellationToken m_lifetime;
};

} // namespace kelvra
