#pragma once
// The private working directory of one probe child: "klvp-" and 16 upper-case hexadecimal
// digits, directly inside the user's temporary directory, mode 0700. The parent creates
// it, the child accepts it only when it passes the directory rule, and both remove it.

#include <QString>

#include <chrono>
#include <optional>

namespace kelvra::KelvraProbeDirectory {

inline const QString namePrefix = QStringLiteral("klvp-");

// The user's temporary directory ($TMPDIR, else /tmp). Usable before Qt starts.
QString temporaryDirectory();

// "klvp-" and the first 16 digits of a fresh random UUID in upper case, dashes removed.
QString makeName();

// "klvp-" followed by exactly 16 characters 0-9 or A-F.
bool isValidName(const QString& name);

// Creates a fresh directory inside the temporary directory (no intermediate directories)
// and sets its mode to 0700 whatever the umask. None on failure.
std::optional<QString> create();

// The child's rule: a valid last component, a parent that resolves to the temporary
// directory, and the path itself (not followed) a directory owned by the real user with
// permission bits exactly 0700.
bool satisfiesRule(const QString& path);

// Removes the directory and everything in it. Symbolic links are removed, never followed.
// Failures are ignored.
void removeTree(const QString& path);

// Removes this user's probe directories in the temporary directory that were last changed
// longer ago than `olderThan` (a child lives at most about half a minute, so an older one
// was left behind by a process that ended abruptly). Returns how many were removed.
int removeStale(std::chrono::seconds olderThan = std::chrono::seconds(120));

} // namespace kelvra::KelvraProbeDirectory
