#pragma once
// The few keys of a freedesktop desktop entry (".desktop" file) that the application
// filter needs: the application's name, its icon and the program its Exec line starts.

#include <QString>

#include <optional>

namespace kelvra {

struct KelvraDesktopEntry {
    // "Name", in the current locale's language where the entry has it.
    QString name;
    QString type;
    QString exec;
    QString icon;
    // Hidden=true: the entry counts as deleted.
    bool hidden = false;

    // Nothing when the file cannot be read or has no [Desktop Entry] group.
    static std::optional<KelvraDesktopEntry> read(const QString& path);

    // Type=Application with a name.
    bool isApplication() const;

    // The program of the Exec line (quoting undone; an "env VAR=value …" prefix skipped),
    // found on PATH unless it is given as an absolute path; the path as found, symbolic
    // links not resolved. Nothing when there is none or it is not an executable file.
    std::optional<QString> programPath() const;
};

} // namespace kelvra
