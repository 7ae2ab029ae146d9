#pragma once
// The entries of the engine window's remote-control menu: "Local Device", one entry per
// stored server and "Manage Servers...", under the section "Remote Control"; none at all
// for an empty list. The controlled engine (ExtensionEnvironments) carries the check mark;
// choosing changes it, choosing the marked server does nothing.

#include "Library/storage/RemoteServer.h"

#include <QList>

class QMenu;

namespace kelvra {

class EngineNotifications;
class ExtensionEnvironments;

namespace RemoteControlMenuItems {

// Object names of the entries: "kelvra.remote.menu.local", "kelvra.remote.menu.server.<id>",
// "kelvra.remote.menu.manage".
void fill(QMenu* menu, ExtensionEnvironments& environments, const QList<RemoteServer>& servers, EngineNotifications& notifications);

} // namespace RemoteControlMenuItems
} // namespace kelvra
