/*
 * Keeps an observable helper status and answers the registration calls without doing any work.
 * Registering and unregistering fail through the returned task, while the update finishes at once.
 */
#include "Library/tunnel/HelperServiceManager.h"

#include "Library/core/SharedInstance.h"
#include "Library/tunnel/KelvraHelperError.h"

namespace kelvra {

HelperServiceManager& HelperServiceManager::shared() { return SharedInstance<HelperServiceManager>::get("HelperServiceManager"); }

void HelperServiceManager::setRootHelperStatus(Status status)
{
    // Setting the same status again emits nothing, so observers hear only real changes.
    if (m_status != status) {
        m_status = status;
        Q_EMIT rootHelperStatusChanged();
    }
}

QCoro::Task<void> HelperServiceManager::registerRootHelper()
{
    throw KelvraHelperError::noRootHelper();
    // Never reached, but it makes the function a coroutine: the exception is kept in the task and
    // rethrown where the caller awaits it, not at the call.
    co_return;
}

QCoro::Task<void> HelperServiceManager::unregisterRootHelper()
{
    throw KelvraHelperError::noRootHelperToRemove();
    co_return;
}

QCoro::Task<void> HelperServiceManager::updateRootHelperIfNeeded()
{
    co_return;
}

} // namespace kelvra
