/*
 * Judges a theme's brightness, writes it out as terminal configuration, and compares and hashes
 * it. For brightness, the background is cut into user-perceived characters, read as three hex
 * pairs and weighted into a luminance. Equality and hashing both go through CanonicalText for
 * names and colours, and must change together so that equal themes keep equal hashes.
 */
#include "GhosttyTheme/GhosttyThemeDefinition.h"

#include "Library/core/CanonicalText.h"

#include <QHashFunctions>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace kelvra {

namespace {

// The user-perceived characters of a text (so an accent combined with a digit is one
// character, and not a digit).
QStringList characters(const QString& text)
{
    QStringList result;
    // In printable ASCII each code unit is a whole character, so the boundary finder is not
    // needed. Control characters are left out because a carriage return and line feed together
    // form one character.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; })) {
        for (const QChar c : text) {
            result.append(QString(c));
        }
        return result;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder returns -1 once past the end; start holds the previous boundary, so each pass
    // cuts out one character.
    while (finder.toNextBoundary() >= 0) {
        result.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return result;
}

std::optional<int> hexDigit(const QString& character)
{
    // Size counts UTF-16 units, so a digit with a combining accent, or a surrogate pair, is
    // rejected here.
    if (character.size() != 1) {
        return std::nullopt;
    }
    const char16_t c = character.front().unicode();
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return std::nullopt;
}

// Two characters as an unsigned byte in hex; a sign and one digit reads as that digit
// ("+f" is 15, "-0" is 0, any other negative does not read).
std::optional<int> readComponent(const QString& first, const QString& second)
{
    const std::optional<int> low = hexDigit(second);
    if (!low) {
        return std::nullopt;
    }
    if (const std::optional<int> high = hexDigit(first)) {
        // For example, "1e" gives 1 * 16 + 14 = 30.
        return *high * 16 + *low;
    }
    if (first == QLatin1String("+")) {
        return *low;
    }
    if (first == QLatin1String("-") && *low == 0) {
        return 0;
    }
    return std::nullopt;
}

// An absent colour equals only another absent one, not a present but empty text.
bool equalOptional(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.has_value() == b.has_value() && (!a || CanonicalText::equal(*a, *b));
}

size_t hashOptional(const std::optional<QString>& value, size_t seed)
{
    // The leading 1 or 0 feeds presence into the hash, so absent and empty values take different
    // paths.
    return value ? CanonicalText::hash(*value, ::qHash(quint8(1), seed)) : ::qHash(quint8(0), seed);
}

QList<qint64> sortedIndices(const GhosttyThemeDefinition::Palette& palette)
{
    // QHash iterates in no fixed order; sorting gives the same output for equal palettes.
    QList<qint64> indices = palette.keys();
    std::sort(indices.begin(), indices.end());
    return indices;
}

} // namespace

// Reads the first six characters after an optional "#" and ignores the rest, so a short form such
// as "#fff" counts as dark. "1e1e2e" gives 30, 30 and 46, a luminance of about 31.8, hence dark;
// exactly 128 is light.
bool GhosttyThemeDefinition::isDark() const
{
    QStringList digits = characters(background);
    if (!digits.isEmpty() && digits.front() == QLatin1String("#")) {
        digits.removeFirst();
    }
    if (digits.size() < 6) {
        return true;
    }
    const std::optional<int> red = readComponent(digits[0], digits[1]);
    const std::optional<int> green = readComponent(digits[2], digits[3]);
    const std::optional<int> blue = readComponent(digits[4], digits[5]);
    if (!red || !green || !blue) {
        return true;
    }
    const double luminance = (0.299 * *red + 0.587 * *green) + 0.114 * *blue;
    return luminance < 128;
}

TerminalConfiguration GhosttyThemeDefinition::configCommands() const
{
    return TerminalConfiguration::build([this](TerminalConfiguration::Builder& builder) {
        builder.background(background);
        builder.foreground(foreground);
        if (cursorColor) {
            builder.cursorColor(*cursorColor);
        }
        if (cursorText) {
            builder.cursorText(*cursorText);
        }
        if (selectionBackground) {
            builder.selectionBackground(*selectionBackground);
        }
        if (selectionForeground) {
            builder.selectionForeground(*selectionForeground);
        }
        for (const qint64 index : sortedIndices(palette)) {
            builder.palette(index, QLatin1Char('#') + palette.value(index));
        }
    });
}

TerminalTheme GhosttyThemeDefinition::terminalTheme() const
{
    const TerminalConfiguration configuration = configCommands();
    return { configuration, configuration };
}

bool operator==(const GhosttyThemeDefinition& a, const GhosttyThemeDefinition& b)
{
    if (!CanonicalText::equal(a.name, b.name) || !CanonicalText::equal(a.background, b.background)
        || !CanonicalText::equal(a.foreground, b.foreground) || !equalOptional(a.cursorColor, b.cursorColor)
        || !equalOptional(a.cursorText, b.cursorText) || !equalOptional(a.selectionBackground, b.selectionBackground)
        || !equalOptional(a.selectionForeground, b.selectionForeground) || a.palette.size() != b.palette.size()) {
        return false;
    }
    // The sizes are already known to match, so finding each of a's keys in b with an equal colour
    // proves that b has no extra entries.
    for (auto entry = a.palette.cbegin(); entry != a.palette.cend(); ++entry) {
        const auto other = b.palette.constFind(entry.key());
        if (other == b.palette.cend() || !CanonicalText::equal(entry.value(), other.value())) {
            return false;
        }
    }
    return true;
}

// Each field's hash seeds the next, so the same text in a different field generally changes the
// result.
size_t qHash(const GhosttyThemeDefinition& theme, size_t seed)
{
    seed = CanonicalText::hash(theme.name, seed);
    seed = CanonicalText::hash(theme.background, seed);
    seed = CanonicalText::hash(theme.foreground, seed);
    seed = hashOptional(theme.cursorColor, seed);
    seed = hashOptional(theme.cursorText, seed);
    seed = hashOptional(theme.selectionBackground, seed);
    seed = hashOptional(theme.selectionForeground, seed);
    // Each entry is hashed from the same state and the results combined by exclusive or, so
    // the palette's hash does not depend on the order of its entries.
    size_t entries = 0;
    for (auto entry = theme.palette.cbegin(); entry != theme.palette.cend(); ++entry) {
        // The index is part of the seed, so two colours that swap places alter the hash.
        entries ^= CanonicalText::hash(entry.value(), ::qHash(entry.key(), seed));
    }
    // Mixing in the seed again keeps the earlier fields in the result even when the palette is
    // empty and entries is 0.
    return ::qHash(entries, seed);
}

} // namespace kelvra
