#pragma once
// One terminal colour theme: a name, its main colours, optional cursor and selection colours
// and an indexed palette; it tells whether it is dark and turns itself into terminal
// configuration lines.

#include "GhosttyTerminal/TerminalConfiguration.h"
#include "GhosttyTerminal/TerminalTheme.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <optional>

namespace kelvra {

struct GhosttyThemeDefinition {
    using Palette = QHash<qint64, QString>;

    // Colours are kept exactly as given (six hex digits without "#" in the built-in table).
    QString name;
    QString background;
    QString foreground;
    std::optional<QString> cursorColor;
    std::optional<QString> cursorText;
    std::optional<QString> selectionBackground;
    std::optional<QString> selectionForeground;
    Palette palette;

    // Names are unique within the catalog.
    const QString& id() const { return name; }

    // From the background's luminance; a background that does not read as a colour is dark.
    bool isDark() const;

    // Background, foreground, the optional colours that are present, then one palette line per
    // entry in ascending index order with "#" before the colour.
    TerminalConfiguration configCommands() const;

    // The theme's configuration for both the light and the dark scheme.
    TerminalTheme terminalTheme() const;

    friend bool operator==(const GhosttyThemeDefinition& a, const GhosttyThemeDefinition& b);
};

size_t qHash(const GhosttyThemeDefinition& theme, size_t seed = 0);

} // namespace kelvra
