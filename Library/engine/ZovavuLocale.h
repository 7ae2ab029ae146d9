#pragma once
// The locale the engine is told about, by its identifier ("en_US", "zh-Hans_CN",
// "sr_RS@latin", "en_US.UTF-8", "C").
//
// An identifier is accepted when it has 1 to 64 characters, starts with an ASCII letter and
// holds only ASCII letters, digits and the characters _ - . @ = ; (the shapes POSIX and
// BCP 47 locale names take). The engine's own messages are English in every locale.

#include "Library/engine/ZovavuError.h"

#include <QString>

#include <optional>

namespace kelvra {

// Records the locale; returns the error (code invalidLocale) for an identifier of another
// shape, keeping the previous locale. Callers only log a failure.
std::optional<ZovavuError> ZovavuSetLocale(const QString& identifier);

// The last accepted identifier; empty before the first.
QString ZovavuCurrentLocale();

} // namespace kelvra
