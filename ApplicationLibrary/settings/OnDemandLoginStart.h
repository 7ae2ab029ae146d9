#pragma once
// Starting the tunnel host at login, without the window, while on-demand is on, so that its
// rules act from the start of the session as a system VPN's do: `kelvra-system
// --on-demand-at-login`, which evaluates the stored mode and rules at once and ends when
// on-demand is off. The one owner of its two files:
//  - where systemd manages the user's session (its user manager runs), the user unit
//    $XDG_CONFIG_HOME/systemd/user/com.holvrenta.kelvra.system.service, enabled by the link
//    default.target.wants/com.holvrenta.kelvra.system.service beside it;
//  - elsewhere the desktop's autostart entry com.holvrenta.kelvra.system (AutostartEntry.h).
// Under KELVRA_HOME both live below it (systemd/user/, autostart/) and hand KELVRA_HOME to
// the host, so tests and demos never touch the machine's own. At most one of the two exists:
// installing one removes the other, and turning on-demand off removes both.
//
// The program's path and KELVRA_HOME are quoted as each format wants; a value that one of
// them cannot carry (a line break or another control character) is refused with an error,
// and nothing is written. Main thread or any one thread at a time.

#include <QString>

#include <optional>

namespace kelvra::OnDemandLoginStart {

enum class Kind { systemdUnit, autostartEntry };

inline const QString hostSwitch = QStringLiteral("--on-demand-at-login");

// systemd's user manager runs for this user ($XDG_RUNTIME_DIR/systemd/private exists).
Kind kindForThisSession();

QString unitPath();
QString unitLinkPath();
QString entryPath();
// Which of the two is installed, if any.
std::optional<Kind> installed();

// Writes the start of `kind` running `program` (by default the kelvra-system this program
// starts), only where its text changed, and removes the other kind. Throws the refusal of a
// value, or a DomainError naming the file.
void install(Kind kind, const QString& program = {});
// Removes both; missing files are fine. Throws when one cannot be removed.
void remove();
// What on-demand being on or off asks for: the start of this session's kind, or none.
void apply(bool onDemandOn);

} // namespace kelvra::OnDemandLoginStart
