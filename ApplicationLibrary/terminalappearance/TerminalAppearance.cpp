/*
 * Turns the stored appearance preferences into the theme and font settings of a terminal view.
 * read takes a snapshot, and the other methods work from that alone, so a later preference change
 * needs another read. Light and dark are resolved separately, each to a catalog theme, the user's
 * own text, or that text laid over the default colours.
 */
#include "ApplicationLibrary/terminalappearance/TerminalAppearance.h"

#include "ApplicationLibrary/terminalappearance/TerminalFontSize.h"
#include "GhosttyTerminal/TerminalCustomConfiguration.h"
#include "GhosttyTerminal/TerminalViewState.h"
#include "GhosttyTheme/GhosttyThemeCatalog.h"
#include "Library/storage/TerminalAppearancePreferences.h"

#include <algorithm>

namespace kelvra {

namespace {

// One colour command is enough for custom text to count as a full colour scheme, which decides
// whether the fallback is used beneath it.
bool setsColour(const TerminalConfigCommand& command)
{
    using Kind = TerminalConfigCommand::Kind;
    switch (command.kind()) {
    case Kind::cursorColor:
    case Kind::cursorText:
    case Kind::background:
    case Kind::foreground:
    case Kind::selectionBackground:
    case Kind::selectionForeground:
    case Kind::boldColor:
    case Kind::palette:
        return true;
    // A generic command carries its key as text, so the same settings have to be recognised by
    // name here. A new colour kind above needs its key in this list too.
    case Kind::custom: {
        static const QStringList colourKeys { QStringLiteral("background"), QStringLiteral("foreground"),
            QStringLiteral("palette"), QStringLiteral("cursor-color"), QStringLiteral("cursor-text"),
            QStringLiteral("selection-background"), QStringLiteral("selection-foreground"), QStringLiteral("bold-color") };
        return colourKeys.contains(command.customKey());
    }
    default:
        return false;
    }
}

} // namespace

TerminalAppearance TerminalAppearance::read()
{
    using namespace SharedPreferences;
    // The values are positional and must follow the declared order; several neighbours share a
    // type, so a swap would still compile.
    return {
        tailscaleSSHGhosttyLightTheme.get(),
        tailscaleSSHGhosttyLightConfig.get(),
        tailscaleSSHGhosttyDarkTheme.get(),
        tailscaleSSHGhosttyDarkConfig.get(),
        tailscaleSSHTerminalFontFollowTheme.get(),
        tailscaleSSHTerminalFontFamily.get(),
        tailscaleSSHTerminalFontSize.get(),
    };
}

TerminalTheme TerminalAppearance::theme() const
{
    return {
        resolveThemeConfiguration(lightTheme, lightConfig, TerminalTheme::defaultLightConfiguration()),
        resolveThemeConfiguration(darkTheme, darkConfig, TerminalTheme::defaultDarkConfiguration()),
    };
}

TerminalConfiguration TerminalAppearance::fontConfiguration() const
{
    return TerminalConfiguration::build([this](TerminalConfiguration::Builder& builder) {
        // A family is set only when the theme is not followed and a name was chosen.
        if (!fontFollowTheme && !fontFamily.isEmpty()) {
            builder.fontFamily(fontFamily);
        }
        // Does not depend on fontFollowTheme. A size that is not usable adds no command, which
        // leaves the size unset here.
        if (const auto size = TerminalFontSize::usable(fontSize)) {
            builder.fontSize(float(*size));
        }
    });
}

std::unique_ptr<TerminalViewState> TerminalAppearance::makeViewState() const
{
    return std::make_unique<TerminalViewState>(TerminalController::ConfigSource::none(), theme(), fontConfiguration());
}

TerminalConfiguration TerminalAppearance::resolveThemeConfiguration(const QString& themeName, const QString& customText,
    const TerminalConfiguration& fallback)
{
    // A theme name takes precedence and the custom text is then not looked at. A name missing from
    // the catalog gives the fallback, not the custom text.
    if (!themeName.isEmpty()) {
        const auto theme = GhosttyThemeCatalog::theme(themeName);
        return theme ? theme->configCommands() : fallback;
    }
    TerminalConfiguration custom = TerminalConfiguration::build(
        [&customText](TerminalConfiguration::Builder& builder) { TerminalCustomConfiguration::parse(customText, builder); });
    // Text that sets only "background" is returned alone, without the fallback's other colours.
    // Text with no colour is added to the fallback, and empty text yields the fallback's commands
    // unchanged.
    if (std::any_of(custom.commands.cbegin(), custom.commands.cend(), setsColour)) {
        return custom;
    }
    // Later lines win, so the user's own lines still override the fallback's.
    return TerminalConfiguration::build(fallback, [&custom](TerminalConfiguration::Builder& builder) {
        builder.commands.append(custom.commands);
    });
}

} // namespace kelvra
