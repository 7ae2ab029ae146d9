#pragma once
// The parts of a locale that choose the interface language, read straight from the POSIX
// locale name (LC_ALL, else LC_MESSAGES, else LANG) so that no normalisation of scripts or
// territories can change which language a user gets.

#include <QString>

#include <optional>

namespace kelvra {

struct KelvraLocale {
    QString identifier;                  // "zh_TW", "zh-Hant_CN", "pt_BR"
    std::optional<QString> languageCode; // "zh"; absent for "C" and "POSIX"
    std::optional<QString> regionCode;   // "TW"

    // Parses "language[-Script][_TERRITORY][.codeset][@modifier]".
    static KelvraLocale fromPosixName(const QString& name);
    // The locale of the process's environment.
    static KelvraLocale current();

    bool operator==(const KelvraLocale&) const = default;
};

} // namespace kelvra
