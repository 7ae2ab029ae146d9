/*
 * Turns fixed colour sets into a light and a dark configuration and joins them into the default
 * theme. Each of the three is a function-local static, built on first use, so callers share one
 * object and may keep the reference.
 */
#include "GhosttyTerminal/TerminalTheme.h"

#include <array>

namespace kelvra {

namespace {

using Palette = std::array<const char*, 16>;

TerminalConfiguration defaultConfiguration(const char* background, const char* foreground, const char* cursor,
    const char* selection, const Palette& palette)
{
    // The builder takes the strings as they are written: the four single colours without a leading
    // #, the palette entries with one. The palette index runs from 0 to 15, in array order.
    return TerminalConfiguration::build([&](TerminalConfiguration::Builder& builder) {
        builder.background(QString::fromLatin1(background));
        builder.foreground(QString::fromLatin1(foreground));
        builder.cursorColor(QString::fromLatin1(cursor));
        builder.selectionBackground(QString::fromLatin1(selection));
        for (qint64 index = 0; index < qint64(palette.size()); ++index) {
            builder.palette(index, QString::fromLatin1(palette[size_t(index)]));
        }
    });
}

} // namespace

const TerminalConfiguration& TerminalTheme::defaultLightConfiguration()
{
    static const TerminalConfiguration configuration = defaultConfiguration("F7F7F7", "000000", "007ACC", "C9D0D9",
        { "#000000", "#AA3731", "#448C27", "#CB8800", "#325CC0", "#7A3E9D", "#0083B2", "#F7F7F7",
            "#777777", "#F03E31", "#60CB00", "#FFBC5D", "#007ACC", "#E64CE6", "#00AACB", "#F7F7F7" });
    return configuration;
}

const TerminalConfiguration& TerminalTheme::defaultDarkConfiguration()
{
    static const TerminalConfiguration configuration = defaultConfiguration("212121", "D0D0D0", "D0D0D0", "303030",
        { "#151515", "#AC4142", "#7E8E50", "#E4B567", "#6C99BB", "#9F4E86", "#7DD5CF", "#D0D0D0",
            "#505050", "#AC4142", "#7E8E50", "#E4B567", "#6C99BB", "#9F4E86", "#7DD5CF", "#F5F5F5" });
    return configuration;
}

const TerminalTheme& TerminalTheme::defaultTheme()
{
    // The theme holds its own copies of both configurations.
    static const TerminalTheme theme { defaultLightConfiguration(), defaultDarkConfiguration() };
    return theme;
}

size_t qHash(const TerminalTheme& theme, size_t seed)
{
    // The light hash seeds the dark one, so both halves count and their order matters. Any field
    // added to the equality comparison may be left out here, but nothing outside that comparison
    // may enter the hash.
    return qHash(theme.dark, qHash(theme.light, seed));
}

} // namespace kelvra
