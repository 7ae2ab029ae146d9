/*
 * Converts cursor styles to their configuration spelling and back, with one switch as the source
 * of both directions.
 */
#include "GhosttyTerminal/TerminalCursorStyle.h"

namespace kelvra {

QString terminalCursorStyleText(TerminalCursorStyle style)
{
    switch (style) {
    case TerminalCursorStyle::block:
        return QStringLiteral("block");
    case TerminalCursorStyle::bar:
        return QStringLiteral("bar");
    case TerminalCursorStyle::underline:
        return QStringLiteral("underline");
    }
    return {};
}

std::optional<TerminalCursorStyle> terminalCursorStyleFromText(const QString& text)
{
    // A new style must be added to this list too, or its text is not recognized.
    for (const auto style : { TerminalCursorStyle::block, TerminalCursorStyle::bar, TerminalCursorStyle::underline }) {
        if (text == terminalCursorStyleText(style)) {
            return style;
        }
    }
    return std::nullopt;
}

} // namespace kelvra
