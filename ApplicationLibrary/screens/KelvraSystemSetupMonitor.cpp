/*
 * Gathers the state of the tunnel service and the root helper through replaceable calls and
 * publishes it as one value. launch() runs first and ends in polling; refresh() reads both facts
 * and passes them to store(), which signals a change. requestActivation() remembers its failure in
 * m_activationFailure, and refresh() shows that for as long as the service is not installed. The
 * steps are coroutines, and the monitor may be destroyed while one is suspended, so they check a
 * QPointer before touching members again.
 */
#include "ApplicationLibrary/screens/KelvraSystemSetupMonitor.h"

#include "Library/core/SharedInstance.h"
#include "ApplicationLibrary/screens/KelvraDesktopSettings.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Error.h"
#include "Library/core/InstallLocation.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/KelvraSystemExtensionActivation.h"
#include "Library/tunnel/SystemExtension.h"

#include <QCoreApplication>

namespace kelvra {

namespace {

using Kind = KelvraExtensionSetupState::Kind;
using Failure = KelvraSystemExtensionActivation::Failure;

// What a refresh shows for an activation request's outcome while the extension is not
// active; absent when it has nothing to add to "awaiting approval".
std::optional<KelvraExtensionSetupState> activationOutcome(std::exception_ptr error)
{
    if (!error) {
        return std::nullopt;
    }
    // Rethrowing is the way to get the type of a stored exception back, so that its failure code
    // can be read.
    try {
        std::rethrow_exception(error);
    } catch (const Failure& failure) {
        switch (failure.failureCode()) {
        case Failure::notInApplications:
            return KelvraExtensionSetupState::notInApplications();
        case Failure::approvalPending:
            // Pending approval is what refresh() shows by default, so there is nothing to
            // remember.
            return std::nullopt;
        case Failure::rebootRequired:
            return KelvraExtensionSetupState::rebootRequired();
        default:
            return KelvraExtensionSetupState::failed(failure.description());
        }
    } catch (...) {
        return KelvraExtensionSetupState::failed(describeError(std::current_exception()));
    }
}

} // namespace

KelvraSystemSetupMonitor::Environment KelvraSystemSetupMonitor::Environment::standard()
{
    Environment environment;
    environment.isInstalled = [] { return SystemExtension::isInstalled(); };
    environment.install = []() -> QCoro::Task<void> { co_await SystemExtension::install(false, true); };
    environment.ensureActive = [] { return KelvraSystemExtensionActivation::ensureActive(); };
    environment.rootHelperStatus = [] { return HelperServiceManager::shared().rootHelperStatus(); };
    environment.registerRootHelper = [] { return HelperServiceManager::shared().registerRootHelper(); };
    environment.updateRootHelperIfNeeded = [] { return HelperServiceManager::shared().updateRootHelperIfNeeded(); };
    environment.isOutsideInstallFolder = [] { return InstallLocation::isOutsideRequiredDirectory(); };
    return environment;
}

KelvraSystemSetupMonitor::KelvraSystemSetupMonitor(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
}

KelvraSystemSetupMonitor::~KelvraSystemSetupMonitor()
{
    // The loop may be asleep at this point; cancelling its token lets it end without waiting out
    // the interval.
    if (m_poll) {
        m_poll->token.cancel();
    }
}

KelvraSystemSetupMonitor& KelvraSystemSetupMonitor::shared()
{
    return SharedInstance<KelvraSystemSetupMonitor>::get("KelvraSystemSetupMonitor");
}

QCoro::Task<void> KelvraSystemSetupMonitor::launch()
{
    if (!Variant::useSystemExtension) {
        co_return;
    }
    // Taken before the first suspension: afterwards `this` may be gone, and only the QPointer can
    // tell.
    QPointer<KelvraSystemSetupMonitor> self(this);
    const bool installed = co_await isInstalled();
    if (!self) {
        co_return;
    }
    if (installed) {
        try {
            co_await m_environment.install();
        } catch (...) {
            // The next refresh reports what the system says.
        }
    } else {
        // This refreshes too, so a state may be published, and polling begun, before the helper is
        // set up.
        co_await requestActivation();
    }
    if (!self) {
        co_return;
    }
    co_await setUpRootHelper();
    if (!self) {
        co_return;
    }
    // Needed after the helper step, so that a registration just made shows in the state.
    co_await refresh();
    if (!self) {
        co_return;
    }
    startPolling();
}

QCoro::Task<bool> KelvraSystemSetupMonitor::isInstalled()
{
    try {
        co_return co_await m_environment.isInstalled();
    } catch (...) {
        // Not knowing counts as not installed: an activation request says what is wrong.
        co_return false;
    }
}

QCoro::Task<void> KelvraSystemSetupMonitor::setUpRootHelper()
{
    switch (m_environment.rootHelperStatus()) {
    case HelperServiceManager::Status::notRegistered:
    // A helper that was not found is still registered; if that fails, the status read by refresh()
    // tells.
    case HelperServiceManager::Status::notFound:
        try {
            co_await m_environment.registerRootHelper();
        } catch (...) {
            // The next refresh reports what the helper service says.
        }
        break;
    case HelperServiceManager::Status::enabled:
        co_await m_environment.updateRootHelperIfNeeded();
        break;
    case HelperServiceManager::Status::requiresApproval:
        // Only the user can grant the approval.
        break;
    }
}

QCoro::Task<void> KelvraSystemSetupMonitor::refresh()
{
    if (!Variant::useSystemExtension) {
        co_return;
    }
    QPointer<KelvraSystemSetupMonitor> self(this);
    KelvraExtensionSetupState extension;
    if (m_environment.isOutsideInstallFolder()) {
        // The tunnel service cannot be used from here whatever else holds; a remembered
        // failure waits until the program is where it belongs.
        extension = KelvraExtensionSetupState::notInApplications();
    } else {
        const bool installed = co_await isInstalled();
        if (!self) {
            co_return;
        }
        if (installed) {
            // An installed service makes an old failure obsolete; kept, it would return if the
            // service were removed later.
            m_activationFailure.reset();
            extension = KelvraExtensionSetupState::active();
        } else {
            // Without a remembered failure, a service that is not installed counts as awaiting
            // approval.
            extension = m_activationFailure.value_or(KelvraExtensionSetupState::awaitingApproval());
        }
    }
    // Read after the last suspension, so both facts are stored together without other code running
    // in between. A status of notFound is stored as notRegistered with the availability flag
    // false.
    const HelperServiceManager::Status helper = m_environment.rootHelperStatus();
    store({extension, helperState(helper), helper != HelperServiceManager::Status::notFound});
    if (m_state.needsPolling()) {
        startPolling();
    }
}

QCoro::Task<void> KelvraSystemSetupMonitor::requestActivation()
{
    if (m_requesting) {
        co_return;
    }
    // Stays set until the refresh below is done, so a second call cannot replace the outcome
    // before it is published.
    m_requesting = true;
    QPointer<KelvraSystemSetupMonitor> self(this);
    // C++ does not allow co_await inside a catch block, so the error is carried out of it and
    // dealt with afterwards.
    std::exception_ptr error;
    try {
        co_await m_environment.ensureActive();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Success or a pending approval gives an empty value, which also wipes the failure of an
    // earlier request.
    m_activationFailure = activationOutcome(error);
    co_await refresh();
    if (!self) {
        co_return;
    }
    m_requesting = false;
}

void KelvraSystemSetupMonitor::startPolling()
{
    if (m_poll || m_state.extensionState.kind() == Kind::active) {
        return;
    }
    // Recorded before the loop starts, because m_poll is what stops refresh() from starting a
    // second one. Ids count up from 1.
    m_poll = PollLoop {++m_pollLoops, CancellationToken()};
    // The task is not awaited. The loop is static and takes its arguments by value, so its frame
    // does not depend on the monitor staying alive.
    pollLoop(QPointer<KelvraSystemSetupMonitor>(this), m_poll->id, m_poll->token, m_environment.pollInterval);
}

QCoro::Task<void> KelvraSystemSetupMonitor::pollLoop(QPointer<KelvraSystemSetupMonitor> monitor, quint64 loop,
                                                     CancellationToken token, std::chrono::milliseconds interval)
{
    while (!token.isCancelled()) {
        try {
            // The wait comes first, since the state was usually read just before; with the
            // standard interval the first poll comes after two seconds.
            co_await sleepFor(interval, token);
        } catch (const CancelledError&) {
            break;
        }
        if (!monitor) {
            co_return;
        }
        co_await monitor->refresh();
        // Only an active service ends the polling; failures and pending approvals keep it going,
        // since the user may resolve them elsewhere.
        if (!monitor || monitor->m_state.extensionState.kind() == Kind::active) {
            break;
        }
    }
    // The id check makes a loop clear only its own record, not that of a loop started later.
    if (monitor && monitor->m_poll && monitor->m_poll->id == loop) {
        monitor->m_poll.reset();
    }
}

bool KelvraSystemSetupMonitor::openSettings()
{
    // Goes by the last published state, the same one the gate's button title is taken from, so
    // title and action agree.
    if (m_state.extensionState.kind() == Kind::notInApplications) {
        return KelvraDesktopSettings::showInFileManager(QCoreApplication::applicationFilePath());
    }
    // The helper's settings and the tunnel service's approval have no page of their own on
    // this platform; the network settings are where a user looks for a VPN.
    return KelvraDesktopSettings::openNetworkSettings();
}

KelvraHelperSetupState KelvraSystemSetupMonitor::helperState(HelperServiceManager::Status status) const
{
    switch (status) {
    case HelperServiceManager::Status::notRegistered:
    case HelperServiceManager::Status::notFound:
        // Both mean that no helper is registered; refresh() keeps the difference in the
        // availability flag.
        return KelvraHelperSetupState::notRegistered;
    case HelperServiceManager::Status::enabled:
        return KelvraHelperSetupState::enabled;
    case HelperServiceManager::Status::requiresApproval:
        return KelvraHelperSetupState::requiresApproval;
    }
    return KelvraHelperSetupState::unknown;
}

void KelvraSystemSetupMonitor::store(const KelvraSystemSetupState& state)
{
    // Polling stores a state at each round, so without this comparison listeners would be woken
    // every time for nothing.
    if (state == m_state) {
        return;
    }
    // Assigned before the signal, because the listeners read state() from their slots.
    m_state = state;
    Q_EMIT stateChanged();
}

} // namespace kelvra
