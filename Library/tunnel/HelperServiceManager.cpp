#include "Library/tunnel/HelperServiceManager.h"

#include "Library/tunnel/KelvraHelperError.h"

namespace kelvra {

HelperServiceManager& HelperServiceManager::shared()
{
    static auto* instance = new HelperServiceManager();
    return *instance;
}

void HelperServiceManager::setRootHelperStatus(Status status)
{
    if (m_status != status) {
        m_status = status;
        Q_EMIT rootHelperStatusChanged();
    }
}

QCoro::Task<void> HelperServiceManager::registerRootHelper()
{
    throw KelvraHelperError::noRootHelper();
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
