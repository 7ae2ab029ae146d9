#pragma once
// What our terminal kit takes from a configuration file: font, cursor, colours, contrast,
// opacity and padding, read from lines of "key = value". A malformed line, or a bad value
// of a key the kit knows, is a diagnostic naming its line; an unknown key is skipped (with a
// debug line), so a user's own configuration text stays usable.

#include "GhosttyTerminal/TerminalCursorStyle.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace kelvra {

struct TerminalKitSettings {
    QString fontFamily; // empty: the system's fixed font
    double fontSize = 13;
    TerminalCursorStyle cursorStyle = TerminalCursorStyle::block;
    bool cursorBlink = true;
    std::optional<QColor> cursorColor;
    std::optional<QColor> cursorText;
    double cursorOpacity = 1;
    QColor background = QColor(0x21, 0x21, 0x21);
    QColor foreground = QColor(0xD0, 0xD0, 0xD0);
    std::optional<QColor> selectionBackground;
    std::optional<QColor> selectionForeground;
    std::optional<QColor> boldColor;
    std::array<QColor, 256> palette = defaultPalette();
    // A contrast ratio from 1 (off) to 21 (always black or white).
    double minimumContrast = 1;
    double backgroundOpacity = 1;
    int paddingX = 2;
    int paddingY = 2;

    // The xterm palette: 16 base colours, the 6×6×6 cube and the 24 greys.
    static std::array<QColor, 256> defaultPalette();

    struct ReadResult;
    // Reads the text of a configuration file over the defaults.
    static ReadResult read(const QString& text);
};

struct TerminalKitSettings::ReadResult {
    TerminalKitSettings settings;
    QStringList diagnostics;
};

} // namespace kelvra
