#include "ApplicationLibrary/dashboard/InstallProfileButton.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "Library/tunnel/ExtensionProfile.h"

namespace kelvra {

InstallProfileButton::InstallProfileButton(Callback callback, QWidget* parent)
    : InstallExtensionButton(DashboardWords::installNetworkExtension, DashboardWords::installNetworkExtensionAction,
          []() -> QCoro::Task<std::optional<QString>> {
              co_await ExtensionProfile::install();
              co_return std::nullopt;
          },
          std::move(callback), parent)
{
    setObjectName(QStringLiteral("dashboard.installProfile"));
}

} // namespace kelvra
