#include "ApplicationLibrary/dashboard/InstallSystemExtensionButton.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "Library/tunnel/SystemExtension.h"

namespace kelvra {

InstallSystemExtensionButton::InstallSystemExtensionButton(Callback callback, QWidget* parent)
    : InstallExtensionButton(DashboardWords::installSystemExtension, DashboardWords::installSystemExtensionAction,
          []() -> QCoro::Task<std::optional<QString>> {
              const std::optional<int> result = co_await SystemExtension::install(false, false);
              if (result == int(SystemExtension::willCompleteAfterReboot)) {
                  co_return DashboardWords::standard(DashboardWords::needReboot);
              }
              co_return std::nullopt;
          },
          std::move(callback), parent)
{
    setObjectName(QStringLiteral("dashboard.installSystemExtension"));
}

} // namespace kelvra
