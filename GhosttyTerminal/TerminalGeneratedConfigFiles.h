#pragma once
// The configuration files terminal controllers generate in the runtime directory: one of its
// own for each text, removed when it is replaced or its controller ends, and the ones a
// process that ended left behind removed before the first controller of a process loads.

#include <QString>

#include <optional>

namespace kelvra {

class TerminalGeneratedConfigFiles {
public:
    TerminalGeneratedConfigFiles() = delete;

    // Writes `text` to a new file; answers its path. Throws `Error` when it cannot.
    static QString write(const QString& text);
    static void remove(const std::optional<QString>& path);
    static void removeLeftovers();
};

} // namespace kelvra
