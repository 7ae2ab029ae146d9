#pragma once
// Starting the program when the user logs in: the desktop's autostart entry
// ($XDG_CONFIG_HOME/autostart/<application id>.desktop, under KELVRA_HOME when that is set)
// that runs the program with --launched-at-login. It counts as enabled while it exists
// without Hidden=true. Main thread or any one thread at a time.

#include <QString>

namespace kelvra::LoginItem {

QString entryPath();
bool isEnabled();
// Writes the entry atomically (running `program`, by default this program); throws a
// DomainError naming the file when it cannot.
void registerItem(const QString& program = {});
// Removes the entry; a missing one is fine. Throws when it cannot be removed.
void unregisterItem();

} // namespace kelvra::LoginItem
