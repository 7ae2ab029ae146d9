#pragma once
// A system-setup monitor for tests: Library's stand-ins, set as a test needs them, with every
// call counted, a scripted activation request and a short poll interval.

#include "ApplicationLibrary/screens/KelvraSystemSetupMonitor.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <memory>

namespace kelvra::test {

struct SetupCalls {
    int isInstalled = 0;
    int install = 0;
    int ensureActive = 0;
    int registerRootHelper = 0;
    int updateRootHelper = 0;
};

class SetupHarness {
public:
    static constexpr std::chrono::milliseconds pollInterval {60};

    // Puts the stand-ins in a known state: system-extension build, the tunnel service
    // `installed`, the helper `helper`, no install-folder rule.
    explicit SetupHarness(bool installed = false, HelperServiceManager::Status helper = HelperServiceManager::Status::notFound,
                          std::chrono::milliseconds interval = pollInterval);
    ~SetupHarness();

    // What the next activation requests do: nothing (the default), or throw. A request can
    // also be held until release() so that several arrive while one is in flight.
    void failActivationWith(std::exception_ptr error) { m_activationError = std::move(error); }
    void holdActivation() { m_holdActivation = true; }
    void release();

    // The helper service's status as the monitor reads it; any value, also unknown ones.
    void setHelperStatus(HelperServiceManager::Status status) { m_helperStatus = status; }

    KelvraSystemSetupMonitor& monitor() { return *m_monitor; }
    const SetupCalls& calls() const { return m_calls; }
    // Drops the monitor early, as when it goes while its loop sleeps.
    void destroyMonitor() { m_monitor.reset(); }

    // Uses the real activation check of Library instead of the scripted one.
    void useRealActivation() { m_realActivation = true; }

private:
    QCoro::Task<void> activate();

    std::unique_ptr<KelvraSystemSetupMonitor> m_monitor;
    SetupCalls m_calls;
    std::exception_ptr m_activationError;
    bool m_holdActivation = false;
    bool m_released = false;
    bool m_realActivation = false;
    HelperServiceManager::Status m_helperStatus;
    bool m_savedUseSystemExtension;
};

} // namespace kelvra::test
