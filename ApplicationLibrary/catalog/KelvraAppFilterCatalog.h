#pragma once
// What per-application rules are made from: the installed applications (the XDG desktop
// entries) and a fixed set of common command-line programs as pick-list candidates, and
// the inspection that turns a chosen desktop entry or program file into a rule with the
// program's identity and every path under which the system reports its connections.
// No state: everything is read from the file system at the moment of the call. The lists
// and inspections block on the file system, so callers run them off the main thread; the
// icons are made on the main thread (icon themes belong to it).

#include "ApplicationLibrary/catalog/KelvraAppFilterCandidate.h"
#include "Library/core/Error.h"
#include "Library/storage/KelvraAppFilterRule.h"
#include "Library/storage/KelvraCodeSignature.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

namespace kelvra::KelvraAppFilterCatalog {

// The catalog's own refusals of a chosen file.
class InspectionError : public Error {
public:
    enum class Case { notAnApplication, notExecutable, missingBundleIdentifier, interpreterScript };

    explicit InspectionError(Case errorCase);
    Case errorCase() const { return m_case; }
    // The English text, localised at the time it is asked for.
    QString description() const override;

private:
    Case m_case;
};

// Where applications are looked for, in order: $XDG_DATA_HOME/applications (default
// ~/.local/share, the home folder from the user database), each $XDG_DATA_DIRS entry's
// "applications" (default /usr/local/share and /usr/share), then the flatpak export
// folders (user, then system) when not already among them.
QStringList applicationDirectories();

// The desktop entries of the application directories and their immediate subfolders
// (never deeper), one per desktop-file id (the first found wins, as on the desktop) and
// one per resolved program; sorted by name, case-insensitively in the current locale.
// Entries that are not applications or are marked hidden are left out.
QList<KelvraAppFilterCandidate> installedApplications();

// The programs among twelve fixed paths that exist and are executable, in the fixed order,
// one per resolved file; each named by its last path component, with its path as listed.
QList<KelvraAppFilterCandidate> commonExecutables();

// A rule for the desktop entry at `path`: its desktop-file id, name and file, and the
// program its Exec line starts (found on PATH) as the executable. Throws InspectionError
// (notAnApplication, missingBundleIdentifier), KelvraAppFilterError for Kelvra's own
// components, or the rule's validation error.
KelvraAppFilterRule inspectApplication(const QString& path, KelvraAppFilterAction action);

// A rule for the program file at `path`. Throws InspectionError (notExecutable,
// interpreterScript), the file error when it cannot be read, KelvraAppFilterError for
// Kelvra's own programs, or the rule's validation error.
KelvraAppFilterRule inspectExecutable(const QString& path, KelvraAppFilterAction action);

// The program's path with its symbolic links resolved (the path itself when it cannot be
// resolved): what the system reports as the executable of the program's processes. Never
// empty, at most eight entries.
QStringList resolvedExecutablePaths(const QString& path);

// The stand-in for a code signature described at KelvraCodeSignature: a root-owned system
// file under /usr or /opt is trusted and anchored to the system; any other file is
// unsigned; a path that cannot be examined gives KelvraCodeSignature::unknown().
KelvraCodeSignature codeSignature(const QString& path);

// The icon of the rule's desktop entry, else of its first program path, else of "/".
QIcon icon(const KelvraAppFilterRule& rule);
QIcon candidateIcon(const KelvraAppFilterCandidate& candidate);

// A desktop entry's name; otherwise the path's last component.
QString displayName(const QString& path);

} // namespace kelvra::KelvraAppFilterCatalog
