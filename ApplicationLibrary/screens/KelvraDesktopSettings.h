#pragma once
// The desktop places the set-up screens send the user to: the file manager showing a file,
// and the desktop's network settings.

#include <QString>

namespace kelvra::KelvraDesktopSettings {

// Asks the desktop's file manager (org.freedesktop.FileManager1 on the session bus) to show
// `path` selected in its folder; without one, opens the folder itself. False when neither
// can be asked.
bool showInFileManager(const QString& path);

// Starts the desktop's network settings: the settings program of the running desktop when it
// is installed, else any known network settings program. False when there is none.
bool openNetworkSettings();

} // namespace kelvra::KelvraDesktopSettings
