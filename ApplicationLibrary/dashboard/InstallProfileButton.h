#pragma once
// "Install Network Extension": installs the tunnel configuration, then runs the callback.

#include "ApplicationLibrary/dashboard/InstallExtensionButton.h"

namespace kelvra {

class InstallProfileButton : public InstallExtensionButton {
    Q_OBJECT

public:
    explicit InstallProfileButton(Callback callback, QWidget* parent = nullptr);
};

} // namespace kelvra
