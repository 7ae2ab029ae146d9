#pragma once
// "Install System Extension": installs the tunnel host; when that completes only after a
// reboot it says "Need Reboot"; either way it then runs the callback.

#include "ApplicationLibrary/dashboard/InstallExtensionButton.h"

namespace kelvra {

class InstallSystemExtensionButton : public InstallExtensionButton {
    Q_OBJECT

public:
    explicit InstallSystemExtensionButton(Callback callback, QWidget* parent = nullptr);
};

} // namespace kelvra
