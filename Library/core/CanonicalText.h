#pragma once
// Text equality under Unicode canonical equivalence: two texts that differ only in how an
// accented letter is composed ("é" as one code point or as "e" plus a combining accent)
// compare equal, and hash equal.

#include <QString>

#include <cstddef>

namespace kelvra::CanonicalText {

// The text in normalisation form C; shares the storage of texts that are already in it.
QString normalized(const QString& text);

bool equal(const QString& a, const QString& b);

size_t hash(const QString& text, size_t seed = 0);

} // namespace kelvra::CanonicalText
