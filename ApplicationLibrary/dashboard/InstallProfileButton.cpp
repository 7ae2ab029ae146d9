/*
 * Ties the generic install button to the tunnel profile installation; the words, the installation
 * and the callback all go to the base class, which does the work.
 */
#include "ApplicationLibrary/dashboard/InstallProfileButton.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"

namespace kelvra {

InstallProfileButton::InstallProfileButton(Callback callback, QWidget* parent)
    : InstallExtensionButton(DashboardWords::installNetworkExtension, DashboardWords::installNetworkExtensionAction,
          &InstallExtensionModel::installTunnelProfile,
          std::move(callback), parent)
{
    setObjectName(QStringLiteral("dashboard.installProfile"));
}

} // namespace kelvra
