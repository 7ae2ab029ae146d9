#pragma once
// The one place that knows whether the tunnel service and the root helper are ready. At
// launch it activates the tunnel service (or updates it in the background) and registers or
// updates the helper; it publishes what is still missing, polls while the tunnel service is
// not active, and carries out the set-up gate's buttons. It never throws and shows nothing
// itself: every outcome ends up in `state`.
//
// Everything here applies only while Variant::useSystemExtension is on; otherwise the
// monitor does nothing at all.

#include "ApplicationLibrary/screens/KelvraSystemSetupState.h"
#include "Library/core/CancellationToken.h"
#include "Library/tunnel/HelperServiceManager.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

namespace kelvra {

class KelvraSystemSetupMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::KelvraSystemSetupState state READ state NOTIFY stateChanged)

public:
    // The platform calls the monitor makes; `standard()` binds them to Library.
    struct Environment {
        std::function<QCoro::Task<bool>()> isInstalled;
        // The background update of an installed tunnel service; failures are ignored.
        std::function<QCoro::Task<void>()> install;
        // Throws KelvraSystemExtensionActivation::Failure or any other error.
        std::function<QCoro::Task<void>()> ensureActive;
        std::function<HelperServiceManager::Status()> rootHelperStatus;
        std::function<QCoro::Task<void>()> registerRootHelper;
        std::function<QCoro::Task<void>()> updateRootHelperIfNeeded;
        std::function<bool()> isOutsideInstallFolder;
        std::chrono::milliseconds pollInterval {2000};

        static Environment standard();
    };

    explicit KelvraSystemSetupMonitor(Environment environment, QObject* parent = nullptr);
    ~KelvraSystemSetupMonitor() override;

    static KelvraSystemSetupMonitor& shared();

    const KelvraSystemSetupState& state() const { return m_state; }
    bool isPolling() const { return m_poll.has_value(); }

    // Activation or background update, helper registration or update, one refresh, then
    // polling while the tunnel service is not active.
    QCoro::Task<void> launch();
    QCoro::Task<void> refresh();
    // A request already in flight absorbs further calls.
    QCoro::Task<void> requestActivation();
    // Starts the poll loop unless one runs or the tunnel service is active.
    void startPolling();
    // The gate's first button: the file manager showing the program when it is outside the
    // install folder, else the desktop's network settings. False when this desktop has
    // nothing to open.
    bool openSettings();

Q_SIGNALS:
    void stateChanged();

private:
    // The installed-check; a check that throws answers false.
    QCoro::Task<bool> isInstalled();
    QCoro::Task<void> setUpRootHelper();
    static QCoro::Task<void> pollLoop(QPointer<KelvraSystemSetupMonitor> monitor, quint64 loop, CancellationToken token,
                                      std::chrono::milliseconds interval);
    KelvraHelperSetupState helperState(HelperServiceManager::Status status) const;
    void store(const KelvraSystemSetupState& state);

    Environment m_environment;
    KelvraSystemSetupState m_state;
    struct PollLoop {
        quint64 id;
        CancellationToken token; // cancelled when the monitor goes
    };
    // Set while a poll loop runs.
    std::optional<PollLoop> m_poll;
    quint64 m_pollLoops = 0;
    std::optional<KelvraExtensionSetupState> m_activationFailure;
    bool m_requesting = false;
};

} // namespace kelvra
