/*
 * Builds a flag by checking that the upper-cased code is two capital letters, then shifting each
 * one by a fixed distance into the regional indicators.
 */
#include "ApplicationLibrary/home/KelvraCountryFlag.h"

namespace kelvra {
namespace {

// For "DE", 0x44 becomes 0x1F1E9 and 0x45 becomes 0x1F1EA.
constexpr char32_t kRegionalIndicatorOffset = 0x1F1A5;
constexpr char32_t kBeyondUnicode = 0x110000;

} // namespace

bool KelvraCountryFlag::containsNonCapitalLetter(const QString& text)
{
    const QList<uint> scalars = text.toUcs4();
    return std::any_of(scalars.begin(), scalars.end(), [](uint scalar) { return scalar < U'A' || scalar > U'Z'; });
}

QList<char32_t> KelvraCountryFlag::regionalIndicatorScalars(const QString& text)
{
    QList<char32_t> result;
    for (const uint scalar : text.toUcs4()) {
        const char32_t moved = char32_t(scalar) + kRegionalIndicatorOffset;
        if (moved < kBeyondUnicode) {
            result.append(moved);
        }
    }
    return result;
}

std::optional<QString> KelvraCountryFlag::flag(const QString& countryCode)
{
    const QString code = countryCode.toUpper();
    // Counts code points, not UTF-16 units, so a surrogate pair is one character.
    if (code.toUcs4().size() != 2 || containsNonCapitalLetter(code)) {
        return std::nullopt;
    }
    const QList<char32_t> scalars = regionalIndicatorScalars(code);
    return QString::fromUcs4(scalars.constData(), scalars.size());
}

} // namespace kelvra
