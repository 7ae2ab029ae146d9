/*
 * Builds a setup monitor whose environment counts its calls and reads a helper status the test
 * chooses. Most entries wrap the standard function, while the activation request is replaced by
 * activate(), which can wait, throw or hand over to the real check. The callbacks point back into
 * the harness, so it must stay in place while the monitor lives.
 */
#include "tests/screens/SetupTestSupport.h"

#include "Library/core/CancellableSleep.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/KelvraSystemExtensionActivation.h"
#include "Library/tunnel/SystemExtension.h"
#include "tests/support/TestSupport.h"

namespace kelvra::test {

SetupHarness::SetupHarness(bool installed, HelperServiceManager::Status helper, std::chrono::milliseconds interval)
    : m_helperStatus(helper)
    , m_savedUseSystemExtension(Variant::useSystemExtension)
{
    Variant::useSystemExtension = true;
    qunsetenv("KELVRA_INSTALL_DIR");
    SystemExtension::shared().setInstalled(installed);
    HelperServiceManager::shared().setRootHelperStatus(helper);

    KelvraSystemSetupMonitor::Environment environment = KelvraSystemSetupMonitor::Environment::standard();
    // `standard` is copied out before the entry is overwritten, so the wrapper calls the former
    // function and not itself.
    environment.isInstalled = [this, standard = environment.isInstalled] {
        ++m_calls.isInstalled;
        return standard();
    };
    environment.install = [this, standard = environment.install] {
        ++m_calls.install;
        return standard();
    };
    environment.ensureActive = [this] { return activate(); };
    environment.rootHelperStatus = [this] { return m_helperStatus; };
    environment.registerRootHelper = [this, standard = environment.registerRootHelper] {
        ++m_calls.registerRootHelper;
        return standard();
    };
    environment.updateRootHelperIfNeeded = [this, standard = environment.updateRootHelperIfNeeded] {
        ++m_calls.updateRootHelper;
        return standard();
    };
    environment.pollInterval = interval;
    m_monitor = std::make_unique<KelvraSystemSetupMonitor>(std::move(environment));
}

SetupHarness::~SetupHarness()
{
    // m_monitor is declared first and would be destroyed last, after the counters and the error
    // its callbacks use, so it is dropped here by hand.
    m_monitor.reset();
    Variant::useSystemExtension = m_savedUseSystemExtension;
}

void SetupHarness::release()
{
    m_released = true;
}

QCoro::Task<void> SetupHarness::activate()
{
    ++m_calls.ensureActive;
    if (m_realActivation) {
        co_await KelvraSystemExtensionActivation::ensureActive();
        co_return;
    }
    if (m_holdActivation) {
        // This first sleep makes a held request suspend even when release() came before it. After
        // release(), m_released stays set, so later requests wait only this long. A stored error
        // is thrown after the wait.
        co_await sleepFor(std::chrono::milliseconds(1));
        while (!m_released) {
            co_await sleepFor(std::chrono::milliseconds(5));
        }
    }
    if (m_activationError) {
        std::rethrow_exception(m_activationError);
    }
}

} // namespace kelvra::test
