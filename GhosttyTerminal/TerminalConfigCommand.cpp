/*
 * Holds one terminal setting as a kind with its value and renders it as a `key = value` line. The
 * named factories fill just the fields their kind uses, mostly through the with helpers. payloadOf
 * then tells which fields count, and rendering, equality and hashing all switch on its answer,
 * which keeps the three in step. A new kind therefore needs a place in payloadOf and, unless it
 * brings its own key, in the key table.
 */
#include "GhosttyTerminal/TerminalConfigCommand.h"

#include "Library/core/CanonicalText.h"

#include <QHashFunctions>

namespace kelvra {

namespace {

using Kind = TerminalConfigCommand::Kind;

// Says which fields carry the value. Palette uses the integer for the index and the text for the
// colour, custom uses its own key and the text, and the others use one field each.
enum class Payload { text, number, integer, flag, cursorStyle, palette, custom };

// Kinds not listed fall through to text. A new kind that stores a number or a flag must be added
// here, or it would be rendered, compared and hashed by its text field and its real value ignored.
Payload payloadOf(Kind kind)
{
    switch (kind) {
    case Kind::fontSize:
    case Kind::cursorOpacity:
    case Kind::minimumContrast:
    case Kind::backgroundOpacity:
        return Payload::number;
    case Kind::fontThickenStrength:
    case Kind::backgroundBlur:
    case Kind::windowPaddingX:
    case Kind::windowPaddingY:
        return Payload::integer;
    case Kind::fontThicken:
    case Kind::cursorStyleBlink:
        return Payload::flag;
    case Kind::cursorStyle:
        return Payload::cursorStyle;
    case Kind::palette:
        return Payload::palette;
    case Kind::custom:
        return Payload::custom;
    default:
        return Payload::text;
    }
}

// Indexed by the enum's value, so the order must be that of Kind. Custom has no entry and must not
// be passed in; key() answers for it before coming here.
const char* keyOf(Kind kind)
{
    static const char* const keys[] = {
        "font-family", "font-size", "font-thicken", "font-thicken-strength", "cursor-style",
        "cursor-style-blink", "cursor-color", "cursor-text", "cursor-opacity", "background",
        "foreground", "selection-background", "selection-foreground", "bold-color", "palette",
        "minimum-contrast", "background-opacity", "background-blur", "window-padding-x",
        "window-padding-y",
    };
    return keys[static_cast<int>(kind)];
}

// At most `digits` fraction digits, rounded to nearest, trailing zeros dropped and no
// separator for a whole number (14 -> "14", 13.50 -> "13.5", 13.256 -> "13.26").
// QString::number never uses the user's locale, so the separator is always ".".
QString formatNumber(double value, int digits)
{
    QString text = QString::number(value, 'f', digits);
    // Zeros are trimmed only behind a point, since a plain "10" would otherwise shrink to "1". The
    // loop stops at the point itself: "10.00" becomes "10." and then "10".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    // A tiny negative value can round to zero and keep its sign: -0.001 at two digits would end up
    // as "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString valueText(const TerminalConfigCommand& command)
{
    switch (payloadOf(command.kind())) {
    case Payload::number:
        // Opacities keep a third digit: an opacity of 0.333 stays "0.333", while a contrast of
        // 1.234 becomes "1.23".
        return formatNumber(command.number(),
            command.kind() == Kind::cursorOpacity || command.kind() == Kind::backgroundOpacity ? 3 : 2);
    case Payload::integer:
        return QString::number(command.integer());
    case Payload::flag:
        return command.flag() ? QStringLiteral("true") : QStringLiteral("false");
    case Payload::cursorStyle:
        return terminalCursorStyleText(command.cursorStyleValue());
    case Payload::palette:
        // Index 3 with the text "#ff0000" gives "3=#ff0000", so the full line has two equals
        // signs.
        return QString::number(command.integer()) + QLatin1Char('=') + command.text();
    case Payload::text:
    case Payload::custom:
        return command.text();
    }
    return {};
}

// Hashes -0 like 0, so that hashing agrees with the numeric equality.
size_t hashNumber(double value, size_t seed)
{
    return ::qHash(value == 0 ? 0.0 : value, seed);
}

} // namespace

// Also the starting point for palette and custom, which then fill in their second field.
TerminalConfigCommand TerminalConfigCommand::withText(Kind kind, const QString& text)
{
    TerminalConfigCommand command(kind);
    command.m_text = text;
    return command;
}

TerminalConfigCommand TerminalConfigCommand::withNumber(Kind kind, double number)
{
    TerminalConfigCommand command(kind);
    command.m_number = number;
    return command;
}

TerminalConfigCommand TerminalConfigCommand::withInteger(Kind kind, qint64 integer)
{
    TerminalConfigCommand command(kind);
    command.m_integer = integer;
    return command;
}

TerminalConfigCommand TerminalConfigCommand::withFlag(Kind kind, bool flag)
{
    TerminalConfigCommand command(kind);
    command.m_flag = flag;
    return command;
}

TerminalConfigCommand TerminalConfigCommand::fontFamily(const QString& family) { return withText(Kind::fontFamily, family); }
// The float widens to double unchanged, so 13.1f is stored as about 13.1000004. The rendered text
// is still "13.1", but the command is not equal to one holding the double 13.1.
TerminalConfigCommand TerminalConfigCommand::fontSize(float size) { return withNumber(Kind::fontSize, size); }
TerminalConfigCommand TerminalConfigCommand::fontThicken(bool enabled) { return withFlag(Kind::fontThicken, enabled); }
TerminalConfigCommand TerminalConfigCommand::fontThickenStrength(qint64 strength) { return withInteger(Kind::fontThickenStrength, strength); }

TerminalConfigCommand TerminalConfigCommand::cursorStyle(TerminalCursorStyle style)
{
    TerminalConfigCommand command(Kind::cursorStyle);
    command.m_cursorStyle = style;
    return command;
}

TerminalConfigCommand TerminalConfigCommand::cursorStyleBlink(bool enabled) { return withFlag(Kind::cursorStyleBlink, enabled); }
TerminalConfigCommand TerminalConfigCommand::cursorColor(const QString& color) { return withText(Kind::cursorColor, color); }
TerminalConfigCommand TerminalConfigCommand::cursorText(const QString& color) { return withText(Kind::cursorText, color); }
TerminalConfigCommand TerminalConfigCommand::cursorOpacity(double opacity) { return withNumber(Kind::cursorOpacity, opacity); }
TerminalConfigCommand TerminalConfigCommand::background(const QString& color) { return withText(Kind::background, color); }
TerminalConfigCommand TerminalConfigCommand::foreground(const QString& color) { return withText(Kind::foreground, color); }
TerminalConfigCommand TerminalConfigCommand::selectionBackground(const QString& color) { return withText(Kind::selectionBackground, color); }
TerminalConfigCommand TerminalConfigCommand::selectionForeground(const QString& color) { return withText(Kind::selectionForeground, color); }
TerminalConfigCommand TerminalConfigCommand::boldColor(const QString& color) { return withText(Kind::boldColor, color); }

// The index is stored as given, without a range check here.
TerminalConfigCommand TerminalConfigCommand::palette(qint64 index, const QString& color)
{
    TerminalConfigCommand command = withText(Kind::palette, color);
    command.m_integer = index;
    return command;
}

TerminalConfigCommand TerminalConfigCommand::minimumContrast(double contrast) { return withNumber(Kind::minimumContrast, contrast); }
TerminalConfigCommand TerminalConfigCommand::backgroundOpacity(double opacity) { return withNumber(Kind::backgroundOpacity, opacity); }
TerminalConfigCommand TerminalConfigCommand::backgroundBlur(qint64 radius) { return withInteger(Kind::backgroundBlur, radius); }
TerminalConfigCommand TerminalConfigCommand::windowPaddingX(qint64 padding) { return withInteger(Kind::windowPaddingX, padding); }
TerminalConfigCommand TerminalConfigCommand::windowPaddingY(qint64 padding) { return withInteger(Kind::windowPaddingY, padding); }

// The kind stays custom even when the key is one from the table: custom("font-size", "14") and
// fontSize(14) render the same line yet are not equal.
TerminalConfigCommand TerminalConfigCommand::custom(const QString& key, const QString& value)
{
    TerminalConfigCommand command = withText(Kind::custom, value);
    command.m_customKey = key;
    return command;
}

QString TerminalConfigCommand::key() const
{
    return m_kind == Kind::custom ? m_customKey : QString::fromLatin1(keyOf(m_kind));
}

// Texts go in as they are, without quotes or escapes. A font size of 14 gives "font-size = 14".
QString TerminalConfigCommand::renderedLine() const
{
    return key() + QLatin1String(" = ") + valueText(*this);
}

// Compares the kind first, then only the fields that kind uses. Any change to what counts here
// must be made in qHash too, because equal commands have to hash alike.
bool operator==(const TerminalConfigCommand& a, const TerminalConfigCommand& b)
{
    if (a.m_kind != b.m_kind) {
        return false;
    }
    switch (payloadOf(a.m_kind)) {
    case Payload::text:
        return CanonicalText::equal(a.m_text, b.m_text);
    case Payload::number:
        // Compares the stored values, not the rendered ones: 13.256 and 13.26 differ although both
        // render as "13.26". A NaN is not equal even to itself.
        return a.m_number == b.m_number;
    case Payload::integer:
        return a.m_integer == b.m_integer;
    case Payload::flag:
        return a.m_flag == b.m_flag;
    case Payload::cursorStyle:
        return a.m_cursorStyle == b.m_cursorStyle;
    case Payload::palette:
        // Commands for the same index with different colours are different commands, so a set can
        // hold both.
        return a.m_integer == b.m_integer && CanonicalText::equal(a.m_text, b.m_text);
    case Payload::custom:
        return CanonicalText::equal(a.m_customKey, b.m_customKey) && CanonicalText::equal(a.m_text, b.m_text);
    }
    return false;
}

size_t qHash(const TerminalConfigCommand& command, size_t seed)
{
    // The kind goes into the seed first, so that a background and a foreground of the same colour
    // normally hash apart.
    seed = ::qHash(static_cast<int>(command.kind()), seed);
    switch (payloadOf(command.kind())) {
    case Payload::text:
        return CanonicalText::hash(command.text(), seed);
    case Payload::number:
        return hashNumber(command.number(), seed);
    case Payload::integer:
        return ::qHash(command.integer(), seed);
    case Payload::flag:
        return ::qHash(command.flag(), seed);
    case Payload::cursorStyle:
        return ::qHash(static_cast<int>(command.cursorStyleValue()), seed);
    case Payload::palette:
        // The hash of the index becomes the seed for the text, so both fields take part. Custom
        // chains its key and value the same way.
        return CanonicalText::hash(command.text(), ::qHash(command.integer(), seed));
    case Payload::custom:
        return CanonicalText::hash(command.text(), CanonicalText::hash(command.customKey(), seed));
    }
    return seed;
}

} // namespace kelvra
