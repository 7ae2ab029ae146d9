#pragma once
// The terminal appearance preferences as one SSH terminal window takes them when it opens:
// the colours of the light and the dark appearance and the font. Later changes of the
// preferences reach only windows opened afterwards, since a window keeps what it read.

#include "GhosttyTerminal/TerminalConfiguration.h"
#include "GhosttyTerminal/TerminalTheme.h"

#include <QString>

#include <memory>

namespace kelvra {

class TerminalViewState;

struct TerminalAppearance {
    QString lightTheme;
    QString lightConfig;
    QString darkTheme;
    QString darkConfig;
    bool fontFollowTheme = true;
    QString fontFamily;
    double fontSize = 0;

    // The seven keys, read synchronously once.
    static TerminalAppearance read();

    // The light configuration with the built-in light one as fallback, and the same for dark.
    TerminalTheme theme() const;
    // The font family (unless the theme's is followed or none is set) and the usable font
    // size; a stored size that is not usable adds no size and leaves the terminal's own.
    TerminalConfiguration fontConfiguration() const;
    // The state of a new terminal view with these colours and this font (no configuration
    // file of its own).
    std::unique_ptr<TerminalViewState> makeViewState() const;

    // An empty theme name selects the custom text; when that text sets no colour at all, the
    // fallback's colours come first so the terminal is never left without a colour scheme.
    // A name is looked up exactly (case-sensitive); an unknown one gives the fallback.
    static TerminalConfiguration resolveThemeConfiguration(const QString& themeName, const QString& customText,
        const TerminalConfiguration& fallback);

    friend bool operator==(const TerminalAppearance&, const TerminalAppearance&) = default;
};

} // namespace kelvra
