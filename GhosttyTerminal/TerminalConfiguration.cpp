/*
 * Builds configuration command lists by two routes and turns them into text. The builder's methods
 * append to one list in place, while the methods of the same names on a configuration go through
 * `appending` and hand back a new value. Both get their commands from the factories of
 * `TerminalConfigCommand`, so a setting becomes the same command by either route. Rendering walks
 * the list in order and asks each command for its own line, and `renderConfigContents` then places
 * those lines between a template and a theme.
 */
#include "GhosttyTerminal/TerminalConfiguration.h"

#include <QHashFunctions>
#include <QStringList>

namespace kelvra {

using Command = TerminalConfigCommand;

// The `Command::` qualifier is needed here and below: inside the method the bare name would find
// the builder's own method, not the factory. Setting the same thing twice keeps both commands, so
// `fontSize(12)` followed by `fontSize(14)` leaves two entries in that order.
void TerminalConfiguration::Builder::fontFamily(const QString& family) { commands.append(Command::fontFamily(family)); }
void TerminalConfiguration::Builder::fontSize(float size) { commands.append(Command::fontSize(size)); }
void TerminalConfiguration::Builder::fontThicken(bool enabled) { commands.append(Command::fontThicken(enabled)); }
void TerminalConfiguration::Builder::fontThickenStrength(qint64 strength) { commands.append(Command::fontThickenStrength(strength)); }
void TerminalConfiguration::Builder::cursorStyle(TerminalCursorStyle style) { commands.append(Command::cursorStyle(style)); }
void TerminalConfiguration::Builder::cursorStyleBlink(bool enabled) { commands.append(Command::cursorStyleBlink(enabled)); }
void TerminalConfiguration::Builder::cursorColor(const QString& color) { commands.append(Command::cursorColor(color)); }
void TerminalConfiguration::Builder::cursorText(const QString& color) { commands.append(Command::cursorText(color)); }
void TerminalConfiguration::Builder::cursorOpacity(double opacity) { commands.append(Command::cursorOpacity(opacity)); }
void TerminalConfiguration::Builder::background(const QString& color) { commands.append(Command::background(color)); }
void TerminalConfiguration::Builder::foreground(const QString& color) { commands.append(Command::foreground(color)); }
void TerminalConfiguration::Builder::selectionBackground(const QString& color) { commands.append(Command::selectionBackground(color)); }
void TerminalConfiguration::Builder::selectionForeground(const QString& color) { commands.append(Command::selectionForeground(color)); }
void TerminalConfiguration::Builder::boldColor(const QString& color) { commands.append(Command::boldColor(color)); }
// One command covers one index, so a full palette takes one call for each of its colours.
void TerminalConfiguration::Builder::palette(qint64 index, const QString& color) { commands.append(Command::palette(index, color)); }
void TerminalConfiguration::Builder::minimumContrast(double contrast) { commands.append(Command::minimumContrast(contrast)); }
void TerminalConfiguration::Builder::backgroundOpacity(double opacity) { commands.append(Command::backgroundOpacity(opacity)); }
void TerminalConfiguration::Builder::backgroundBlur(qint64 radius) { commands.append(Command::backgroundBlur(radius)); }
void TerminalConfiguration::Builder::windowPaddingX(qint64 padding) { commands.append(Command::windowPaddingX(padding)); }
void TerminalConfiguration::Builder::windowPaddingY(qint64 padding) { commands.append(Command::windowPaddingY(padding)); }
void TerminalConfiguration::Builder::custom(const QString& key, const QString& value) { commands.append(Command::custom(key, value)); }

// Every copying setter below ends here. The append detaches the copy's list from the shared one,
// so each call costs a copy of the whole list; a long chain of setters does that at every step,
// where `build` with a builder appends to a single list.
TerminalConfiguration TerminalConfiguration::appending(const TerminalConfigCommand& command) const
{
    TerminalConfiguration copy = *this;
    copy.commands.append(command);
    return copy;
}

// These return the result instead of changing the receiver, so a caller who ignores the return
// value loses the setting. Calls can be chained, and the order of the chain becomes the order of
// the lines.
TerminalConfiguration TerminalConfiguration::fontFamily(const QString& family) const { return appending(Command::fontFamily(family)); }
TerminalConfiguration TerminalConfiguration::fontSize(float size) const { return appending(Command::fontSize(size)); }
TerminalConfiguration TerminalConfiguration::fontThicken(bool enabled) const { return appending(Command::fontThicken(enabled)); }
TerminalConfiguration TerminalConfiguration::fontThickenStrength(qint64 strength) const { return appending(Command::fontThickenStrength(strength)); }
TerminalConfiguration TerminalConfiguration::cursorStyle(TerminalCursorStyle style) const { return appending(Command::cursorStyle(style)); }
TerminalConfiguration TerminalConfiguration::cursorStyleBlink(bool enabled) const { return appending(Command::cursorStyleBlink(enabled)); }
TerminalConfiguration TerminalConfiguration::cursorColor(const QString& color) const { return appending(Command::cursorColor(color)); }
TerminalConfiguration TerminalConfiguration::cursorText(const QString& color) const { return appending(Command::cursorText(color)); }
TerminalConfiguration TerminalConfiguration::cursorOpacity(double opacity) const { return appending(Command::cursorOpacity(opacity)); }
TerminalConfiguration TerminalConfiguration::background(const QString& color) const { return appending(Command::background(color)); }
TerminalConfiguration TerminalConfiguration::foreground(const QString& color) const { return appending(Command::foreground(color)); }
TerminalConfiguration TerminalConfiguration::selectionBackground(const QString& color) const { return appending(Command::selectionBackground(color)); }
TerminalConfiguration TerminalConfiguration::selectionForeground(const QString& color) const { return appending(Command::selectionForeground(color)); }
TerminalConfiguration TerminalConfiguration::boldColor(const QString& color) const { return appending(Command::boldColor(color)); }
TerminalConfiguration TerminalConfiguration::palette(qint64 index, const QString& color) const { return appending(Command::palette(index, color)); }
TerminalConfiguration TerminalConfiguration::minimumContrast(double contrast) const { return appending(Command::minimumContrast(contrast)); }
TerminalConfiguration TerminalConfiguration::backgroundOpacity(double opacity) const { return appending(Command::backgroundOpacity(opacity)); }
TerminalConfiguration TerminalConfiguration::backgroundBlur(qint64 radius) const { return appending(Command::backgroundBlur(radius)); }
TerminalConfiguration TerminalConfiguration::windowPaddingX(qint64 padding) const { return appending(Command::windowPaddingX(padding)); }
TerminalConfiguration TerminalConfiguration::windowPaddingY(qint64 padding) const { return appending(Command::windowPaddingY(padding)); }
TerminalConfiguration TerminalConfiguration::custom(const QString& key, const QString& value) const { return appending(Command::custom(key, value)); }

QString TerminalConfiguration::renderedText() const
{
    QStringList lines;
    lines.reserve(commands.size());
    for (const TerminalConfigCommand& command : commands) {
        lines.append(command.renderedLine());
    }
    // The separator goes only between lines: three commands give two line feeds, one command gives
    // none, and an empty list gives an empty text. `renderConfigContents` relies on this when it
    // adds the separators between parts and the last line feed itself.
    return lines.join(QLatin1Char('\n'));
}

const TerminalConfiguration& TerminalConfiguration::defaultBase()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid; the language makes this first initialisation safe between threads.
    static const TerminalConfiguration base = build([](Builder& builder) {
        builder.cursorStyle(TerminalCursorStyle::block);
        builder.cursorStyleBlink(true);
        builder.fontSize(14);
        builder.fontThicken(true);
    });
    return base;
}

// Each command's hash becomes the seed of the next, so the result depends on order, as does the
// list comparison behind `operator==`. Equal configurations must hash alike, which holds as long
// as equal commands do.
size_t qHash(const TerminalConfiguration& configuration, size_t seed)
{
    // The leading `::` is required: the `qHash` overloads in this namespace hide Qt's global ones,
    // and a plain integer brings no namespace of its own to search.
    seed = ::qHash(configuration.commands.size(), seed);
    for (const TerminalConfigCommand& command : configuration.commands) {
        seed = qHash(command, seed);
    }
    return seed;
}

// The order of the parts is fixed: template, configuration, theme. With the template "\na = 1\n",
// an empty configuration and a theme that renders as "b = 2", the result is "a = 1\nb = 2\n".
QString renderConfigContents(const QString& templateText, const TerminalConfiguration& configuration,
    const TerminalConfiguration& themeConfiguration)
{
    QStringList sections;
    const QString trimmedTemplate = templateText.trimmed();
    // Tested after trimming, so a template of nothing but white space counts as absent and leaves
    // no blank line at the top.
    if (!trimmedTemplate.isEmpty()) {
        sections.append(trimmedTemplate);
    }
    if (!configuration.commands.isEmpty()) {
        sections.append(configuration.renderedText());
    }
    if (!themeConfiguration.commands.isEmpty()) {
        sections.append(themeConfiguration.renderedText());
    }
    // Without the check for no sections, three empty inputs would yield a lone line feed instead
    // of an empty text.
    return sections.isEmpty() ? QString() : sections.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Rendered once and cached. It comes from `renderedText`, so unlike the result of
// `renderConfigContents` it has no final line feed; add one before putting more lines after it.
const QString& defaultBaseConfigContents()
{
    static const QString contents = TerminalConfiguration::defaultBase().renderedText();
    return contents;
}

} // namespace kelvra
