#include "Library/tunnel/SystemExtension.h"

#include "Library/tunnel/ExtensionProcess.h"
#include "Library/tunnel/TunnelError.h"

namespace kelvra {

SystemExtension& SystemExtension::shared()
{
    static auto* instance = new SystemExtension();
    return *instance;
}

bool SystemExtension::installed() const { return m_override.value_or(!ExtensionProcess::executablePath().isEmpty()); }

void SystemExtension::setInstalled(bool installed)
{
    const bool before = this->installed();
    m_override = installed;
    if (before != installed) {
        Q_EMIT installedChanged();
    }
}

void SystemExtension::resetInstalled()
{
    const bool before = installed();
    m_override.reset();
    if (before != installed()) {
        Q_EMIT installedChanged();
    }
}

QCoro::Task<bool> SystemExtension::isInstalled() { co_return shared().installed(); }

QCoro::Task<std::optional<int>> SystemExtension::install(bool forceUpdate, bool inBackground)
{
    Q_UNUSED(forceUpdate);
    Q_UNUSED(inBackground);
    if (!shared().installed()) {
        throw TunnelError(TunnelError::launchFailed,
            QStringLiteral("The tunnel host kelvra-system was not found beside Kelvra. Set KELVRA_SYSTEM_BIN to its path."));
    }
    co_return shared().m_installResult.value_or(std::optional<int>(int(completed)));
}

void SystemExtension::setInstallResult(std::optional<int> result) { m_installResult = result; }

void SystemExtension::resetInstallResult() { m_installResult.reset(); }

} // namespace kelvra
