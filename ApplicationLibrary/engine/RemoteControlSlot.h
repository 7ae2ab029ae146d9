#pragma once
// Where the remote-control screens plug into the engine pages: the name of the remote
// server the pages are switched to (none for this device) and the "Remote Control" entries
// of the pages' menus. Empty until those screens fill it; main thread.

#include <QString>

#include <functional>
#include <optional>

class QMenu;

namespace kelvra {

struct RemoteControlSlot {
    std::function<std::optional<QString>()> selectedServer;
    std::function<void(QMenu*)> addMenuEntries;

    std::optional<QString> currentServer() const { return selectedServer ? selectedServer() : std::nullopt; }
    void fill(QMenu* menu) const
    {
        if (addMenuEntries) {
            addMenuEntries(menu);
        }
    }

    static RemoteControlSlot& shared();
};

} // namespace kelvra
