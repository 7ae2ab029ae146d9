#pragma once
// The flag of a two-letter country code, made of Unicode regional indicator symbols.

#include <QList>
#include <QString>

#include <optional>

namespace kelvra {

class KelvraCountryFlag {
public:
    KelvraCountryFlag() = delete;

    // True at the first character outside "A" to "Z"; false for an empty text.
    static bool containsNonCapitalLetter(const QString& text);
    // Each character moved to its regional indicator ("A" to U+1F1E6, "Z" to U+1F1FF);
    // anything that would land beyond Unicode is dropped.
    static QList<char32_t> regionalIndicatorScalars(const QString& text);
    // The flag of a code that, upper-cased, is exactly two letters A to Z; none otherwise.
    static std::optional<QString> flag(const QString& countryCode);
};

} // namespace kelvra
