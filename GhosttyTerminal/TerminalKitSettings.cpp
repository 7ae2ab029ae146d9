/*
 * Turns configuration text into settings through a table that maps each known key to a function.
 * `read` splits the text into lines, separates key from value and looks the key up; the function
 * found parses the value, checks its range and stores it. A failed parse stores nothing, so the
 * default or an earlier line's value remains, and reading goes on with the next line. The table is
 * built on first use and shared by later reads, while the settings and diagnostics belong to a
 * single read.
 */
#include "GhosttyTerminal/TerminalKitSettings.h"

#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalDebugText.h"

#include <QRegularExpression>

#include <cmath>
#include <functional>

namespace kelvra {

namespace {

std::optional<QColor> parseColor(const QString& value)
{
    static const QRegularExpression hex(QStringLiteral("^#?([0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})$"));
    const QRegularExpressionMatch match = hex.match(value);
    if (match.hasMatch()) {
        // The pattern makes the `#` optional, so it is put back for Qt: both "f00" and "#f00"
        // become red 255, green 0, blue 0.
        const QColor color = QColor::fromString(QLatin1Char('#') + match.captured(1));
        return color.isValid() ? std::optional(color) : std::nullopt;
    }
    // Colour names such as "red" pass here. Values with `#` are kept out because Qt also accepts
    // other digit counts, such as eight digits with alpha, which the pattern above refuses.
    if (QColor::isValidColorName(value) && !value.startsWith(QLatin1Char('#'))) {
        return QColor::fromString(value);
    }
    return std::nullopt;
}

std::optional<double> parseNumber(const QString& value, double minimum, double maximum)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Both bounds are allowed. The finite check is needed for NaN, which compares false with
    // either bound and would otherwise slip through.
    if (!ok || !std::isfinite(number) || number < minimum || number > maximum) {
        return std::nullopt;
    }
    return number;
}

std::optional<int> parseInteger(const QString& value, int minimum, int maximum)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    // `toInt` also clears `ok` for fractions such as "12.5" and for numbers too large for an int.
    if (!ok || number < minimum || number > maximum) {
        return std::nullopt;
    }
    return number;
}

std::optional<bool> parseBool(const QString& value)
{
    // The match is exact: "True", "1" and "yes" are bad values.
    if (value == QLatin1String("true")) {
        return true;
    }
    if (value == QLatin1String("false")) {
        return false;
    }
    return std::nullopt;
}

// "N=#RRGGBB" for palette entry N (0 to 255).
bool applyPalette(TerminalKitSettings& settings, const QString& value)
{
    // `read` cuts the line at its first `=`, so "palette = 4=#5C5CFF" arrives here as "4=#5C5CFF":
    // `equals` is 1, the index 4 and the rest the colour. A position of 0 means the index is
    // missing.
    const qsizetype equals = value.indexOf(QLatin1Char('='));
    if (equals <= 0) {
        return false;
    }
    const std::optional<int> index = parseInteger(value.first(equals).trimmed(), 0, 255);
    const std::optional<QColor> color = parseColor(value.sliced(equals + 1).trimmed());
    // Both halves must parse before the palette is touched, so a bad entry changes nothing.
    if (!index || !color) {
        return false;
    }
    settings.palette[size_t(*index)] = *color;
    return true;
}

// Applies one known key; false for a bad value. Keys without a Linux counterpart are
// accepted and have no effect.
using Apply = std::function<bool(TerminalKitSettings&, const QString&)>;

// Builds an applier from a parser returning an optional and a function that stores the parsed
// value. The store runs only after a successful parse, so range checks belong in the parser.
template <typename Parsed, typename Store>
Apply storing(Parsed parse, Store store)
{
    return [parse, store](TerminalKitSettings& settings, const QString& value) {
        const auto parsed = parse(value);
        if (!parsed) {
            return false;
        }
        store(settings, *parsed);
        return true;
    };
}

const QHash<QString, Apply>& appliers()
{
    static const QHash<QString, Apply> table = [] {
        QHash<QString, Apply> t;
        const auto color = [](const QString& v) { return parseColor(v); };
        t.insert(QStringLiteral("font-family"), [](TerminalKitSettings& s, const QString& v) {
            s.fontFamily = v;
            return true;
        });
        t.insert(QStringLiteral("font-size"),
            storing([](const QString& v) { return parseNumber(v, 1, 256); }, [](auto& s, double n) { s.fontSize = n; }));
        t.insert(QStringLiteral("font-thicken"), storing(parseBool, [](auto&, bool) { }));
        t.insert(QStringLiteral("font-thicken-strength"),
            storing([](const QString& v) { return parseInteger(v, 0, 255); }, [](auto&, int) { }));
        // Takes either a boolean or a whole number from 0 to 1000. The value is checked, so a bad
        // one is still reported, but not kept.
        t.insert(QStringLiteral("background-blur"), [](TerminalKitSettings&, const QString& v) {
            return parseBool(v).has_value() || parseInteger(v, 0, 1000).has_value();
        });
        t.insert(QStringLiteral("cursor-style"),
            storing([](const QString& v) { return terminalCursorStyleFromText(v); }, [](auto& s, TerminalCursorStyle c) { s.cursorStyle = c; }));
        t.insert(QStringLiteral("cursor-style-blink"), storing(parseBool, [](auto& s, bool b) { s.cursorBlink = b; }));
        t.insert(QStringLiteral("cursor-color"), storing(color, [](auto& s, QColor c) { s.cursorColor = c; }));
        t.insert(QStringLiteral("cursor-text"), storing(color, [](auto& s, QColor c) { s.cursorText = c; }));
        t.insert(QStringLiteral("cursor-opacity"),
            storing([](const QString& v) { return parseNumber(v, 0, 1); }, [](auto& s, double n) { s.cursorOpacity = n; }));
        t.insert(QStringLiteral("background"), storing(color, [](auto& s, QColor c) { s.background = c; }));
        t.insert(QStringLiteral("foreground"), storing(color, [](auto& s, QColor c) { s.foreground = c; }));
        t.insert(QStringLiteral("selection-background"), storing(color, [](auto& s, QColor c) { s.selectionBackground = c; }));
        t.insert(QStringLiteral("selection-foreground"), storing(color, [](auto& s, QColor c) { s.selectionForeground = c; }));
        t.insert(QStringLiteral("bold-color"), storing(color, [](auto& s, QColor c) { s.boldColor = c; }));
        // Each line sets one entry, so repeated lines add up, whereas for the other stored keys
        // the last valid line wins.
        t.insert(QStringLiteral("palette"), applyPalette);
        t.insert(QStringLiteral("minimum-contrast"),
            storing([](const QString& v) { return parseNumber(v, 1, 21); }, [](auto& s, double n) { s.minimumContrast = n; }));
        t.insert(QStringLiteral("background-opacity"),
            storing([](const QString& v) { return parseNumber(v, 0, 1); }, [](auto& s, double n) { s.backgroundOpacity = n; }));
        t.insert(QStringLiteral("window-padding-x"),
            storing([](const QString& v) { return parseInteger(v, 0, 1000); }, [](auto& s, int n) { s.paddingX = n; }));
        t.insert(QStringLiteral("window-padding-y"),
            storing([](const QString& v) { return parseInteger(v, 0, 1000); }, [](auto& s, int n) { s.paddingY = n; }));
        return t;
    }();
    return table;
}

QString unquoted(QString value)
{
    // The length check keeps a lone quote mark from counting as both the opening and the closing
    // one. Just one pair is removed, and escapes are not interpreted.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
        return value.sliced(1, value.size() - 2);
    }
    return value;
}

} // namespace

std::array<QColor, 256> TerminalKitSettings::defaultPalette()
{
    std::array<QColor, 256> palette;
    static const QRgb base[16] = {
        0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
        0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    for (int i = 0; i < 16; ++i) {
        // This QColor constructor ignores the alpha byte, so the colours are opaque although that
        // byte is zero in the table.
        palette[size_t(i)] = QColor(base[i]);
    }
    static const int levels[6] = { 0, 95, 135, 175, 215, 255 };
    // `i` is read as three base-6 digits for red, green and blue. For i = 123 they are 3, 2 and 3,
    // so entry 139 becomes (175, 135, 175).
    for (int i = 0; i < 216; ++i) {
        palette[size_t(16 + i)] = QColor(levels[i / 36], levels[(i / 6) % 6], levels[i % 6]);
    }
    // The greys run from 8 at entry 232 to 238 at entry 255, leaving out pure black and white,
    // which the cube already has.
    for (int i = 0; i < 24; ++i) {
        const int grey = 8 + 10 * i;
        palette[size_t(232 + i)] = QColor(grey, grey, grey);
    }
    return palette;
}

TerminalKitSettings::ReadResult TerminalKitSettings::read(const QString& text)
{
    ReadResult result;
    // The copy is needed because `replace` edits in place. Empty lines are kept by the split, so
    // `index + 1` matches the line number in the user's file.
    const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = lines[index].trimmed();
        // `#` starts a comment only at the beginning of a line; later on it is part of the value,
        // as in "background = #212121".
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const QString where = QStringLiteral("line %1: ").arg(index + 1);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line without `=` and one that begins with it both end up with an empty key and get the
        // same diagnostic.
        const QString key = equals < 0 ? QString() : line.first(equals).trimmed();
        if (key.isEmpty()) {
            result.diagnostics.append(where + QStringLiteral("expected \"key = value\""));
            continue;
        }
        // Trimming comes before unquoting, so spaces inside the quotes survive.
        const QString value = unquoted(line.sliced(equals + 1).trimmed());
        const auto apply = appliers().constFind(key);
        if (apply == appliers().constEnd()) {
            TerminalDebugLog::log(TerminalDebugCategory::lifecycle,
                [&] { return QLatin1String("config skipped unknown key ") + TerminalDebugText::quoted(key) + QLatin1String(" on ") + where.chopped(2); });
            continue;
        }
        if (!(*apply)(result.settings, value)) {
            result.diagnostics.append(where + QStringLiteral("invalid value for %1: %2").arg(key, value));
        }
    }
    return result;
}

} // namespace kelvra
