#pragma once
// What the SSH options sheet remembers, beside the other shared preferences: the peers
// (by stable ID) connected to without the sheet, the user name and terminal type chosen
// for a peer when they differ from "root" and "xterm-256color", and one agent-forwarding
// choice for all peers.

#include "Library/storage/SharedPreferences.h"

#include <QMap>
#include <QSet>

namespace kelvra::SharedPreferences {

extern const Preference<QSet<QString>> tailscaleSSHQuickConnectPeers;
extern const Preference<QMap<QString, QString>> tailscaleSSHRememberedUsernames;
extern const Preference<QMap<QString, QString>> tailscaleSSHRememberedTerminalTypes;
extern const Preference<bool> tailscaleSSHForwardAgent;

} // namespace kelvra::SharedPreferences
