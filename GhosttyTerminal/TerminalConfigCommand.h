#pragma once
// One line of the terminal configuration file as a value: a kind with its payload, rendered
// as a key, " = " and a value.

#include "GhosttyTerminal/TerminalCursorStyle.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>

namespace kelvra {

class TerminalConfigCommand {
public:
    enum class Kind : quint8 {
        fontFamily,
        fontSize,
        fontThicken,
        fontThickenStrength,
        cursorStyle,
        cursorStyleBlink,
        cursorColor,
        cursorText,
        cursorOpacity,
        background,
        foreground,
        selectionBackground,
        selectionForeground,
        boldColor,
        palette,
        minimumContrast,
        backgroundOpacity,
        backgroundBlur,
        windowPaddingX,
        windowPaddingY,
        custom,
    };

    static TerminalConfigCommand fontFamily(const QString& family);
    static TerminalConfigCommand fontSize(float size);
    static TerminalConfigCommand fontThicken(bool enabled);
    static TerminalConfigCommand fontThickenStrength(qint64 strength);
    static TerminalConfigCommand cursorStyle(TerminalCursorStyle style);
    static TerminalConfigCommand cursorStyleBlink(bool enabled);
    static TerminalConfigCommand cursorColor(const QString& color);
    static TerminalConfigCommand cursorText(const QString& color);
    static TerminalConfigCommand cursorOpacity(double opacity);
    static TerminalConfigCommand background(const QString& color);
    static TerminalConfigCommand foreground(const QString& color);
    static TerminalConfigCommand selectionBackground(const QString& color);
    static TerminalConfigCommand selectionForeground(const QString& color);
    static TerminalConfigCommand boldColor(const QString& color);
    static TerminalConfigCommand palette(qint64 index, const QString& color);
    static TerminalConfigCommand minimumContrast(double contrast);
    static TerminalConfigCommand backgroundOpacity(double opacity);
    static TerminalConfigCommand backgroundBlur(qint64 radius);
    static TerminalConfigCommand windowPaddingX(qint64 padding);
    static TerminalConfigCommand windowPaddingY(qint64 padding);
    static TerminalConfigCommand custom(const QString& key, const QString& value);

    Kind kind() const { return m_kind; }
    // The text payload: a colour, the font family, a palette colour or a custom value.
    const QString& text() const { return m_text; }
    // The key of a custom command; empty for every other kind.
    const QString& customKey() const { return m_customKey; }
    // Floating-point payloads (a font size widened from its 32-bit value).
    double number() const { return m_number; }
    // Integer payloads and the palette index.
    qint64 integer() const { return m_integer; }
    bool flag() const { return m_flag; }
    TerminalCursorStyle cursorStyleValue() const { return m_cursorStyle; }

    QString key() const;
    // The configuration line without its line feed. Numbers are always written with a
    // decimal point, whatever the user's locale: the file is read by a parser, not a person.
    QString renderedLine() const;

    friend bool operator==(const TerminalConfigCommand& a, const TerminalConfigCommand& b);

private:
    explicit TerminalConfigCommand(Kind kind) : m_kind(kind) { }
    static TerminalConfigCommand withText(Kind kind, const QString& text);
    static TerminalConfigCommand withNumber(Kind kind, double number);
    static TerminalConfigCommand withInteger(Kind kind, qint64 integer);
    static TerminalConfigCommand withFlag(Kind kind, bool flag);

    Kind m_kind;
    QString m_text;
    QString m_customKey;
    double m_number = 0;
    qint64 m_integer = 0;
    bool m_flag = false;
    TerminalCursorStyle m_cursorStyle = TerminalCursorStyle::block;
};

size_t qHash(const TerminalConfigCommand& command, size_t seed = 0);

} // namespace kelvra
