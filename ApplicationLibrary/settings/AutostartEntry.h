#pragma once
// The desktop's autostart entries of this program, $XDG_CONFIG_HOME/autostart/<id>.desktop
// (under KELVRA_HOME when that is set): the one place that writes, reads and removes them.
// An entry counts as enabled while it exists without Hidden=true.
//
// Exec is written as the desktop entry format reads it back: the program and every argument
// that is more than a plain word quoted, with the characters that quoting reserves escaped and
// then the string escapes applied, so a path with blanks, quotes, "$", "%" or backslashes
// runs unchanged. An argument that holds a line
// break or another control character cannot be carried safely and is refused with an error;
// nothing is written then. Main thread or any one thread at a time.

#include <QString>
#include <QStringList>

namespace kelvra::AutostartEntry {

QString directory();
QString path(const QString& id);
bool isEnabled(const QString& id);
// Writes the entry `id` atomically, where its text changed: `name`, and `command` (the
// program and its arguments) as its Exec line. Throws the refusal of an argument, or a
// DomainError naming the file.
void write(const QString& id, const QString& name, const QStringList& command);
// Removes the entry; a missing one is fine. Throws when it cannot be removed.
void remove(const QString& id);

// The Exec value of `command`; throws LoginStartError::unsafeValue for an argument it
// cannot carry.
QString execValue(const QStringList& command);

} // namespace kelvra::AutostartEntry
