#include "Library/tunnel/HelperServiceManager.h"

#include "Library/core/DomainError.h"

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
    throw DomainError(QStringLiteral("KelvraHelper"), 1,
        QStringLiteral("This Kelvra build has no root helper, so applications behind connections cannot be identified."));
    co_return;
}

QCoro::Task<void> HelperServiceManager::updateRootHelperIfNeeded()
{
    co_return;
}

} // namespace kelvra
