/*
 * Ties the generic install button to the tunnel host installation; as the base class gets the
 * words, installation and callback, only the object name is set here.
 */
#include "ApplicationLibrary/dashboard/InstallSystemExtensionButton.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"

namespace kelvra {

InstallSystemExtensionButton::InstallSystemExtensionButton(Callback callback, QWidget* parent)
    : InstallExtensionButton(DashboardWords::installSystemExtension, DashboardWords::installSystemExtensionAction,
          &InstallExtensionModel::installTunnelHost,
          std::move(callback), parent)
{
    setObjectName(QStringLiteral("dashboard.installSystemExtension"));
}

} // namespace kelvra
