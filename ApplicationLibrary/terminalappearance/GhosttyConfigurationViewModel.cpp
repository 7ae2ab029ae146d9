/*
 * Keeps the page's settings in memory and writes each user change through a coroutine. Switches
 * and the font size update the field and emit changed before the write, so the page follows at
 * once. Theme and family picks write first and update the field afterwards, if the object still
 * exists. Custom text has no stored flag of its own: an empty theme preference means it applies.
 */
#include "ApplicationLibrary/terminalappearance/GhosttyConfigurationViewModel.h"

#include "ApplicationLibrary/terminalappearance/TerminalFontSize.h"
#include "Library/storage/TerminalAppearancePreferences.h"

#include <QPointer>

namespace kelvra {

namespace {

const Preference<QString>& themeKey(TerminalAppearanceScheme scheme)
{
    return scheme == TerminalAppearanceScheme::light ? SharedPreferences::tailscaleSSHGhosttyLightTheme
                                                     : SharedPreferences::tailscaleSSHGhosttyDarkTheme;
}

} // namespace

const QString GhosttyConfigurationViewModel::defaultLightTheme = QStringLiteral("Alabaster");
const QString GhosttyConfigurationViewModel::defaultDarkTheme = QStringLiteral("Afterglow");

GhosttyConfigurationViewModel::GhosttyConfigurationViewModel(QObject* parent)
    : QObject(parent)
{
}

const QString& GhosttyConfigurationViewModel::pickerTheme(Scheme scheme) const
{
    return scheme == Scheme::light ? m_lightPickerTheme : m_darkPickerTheme;
}

// Writable counterpart of pickerTheme; both must map a scheme to the same field.
QString& GhosttyConfigurationViewModel::pickerThemeField(Scheme scheme)
{
    return scheme == Scheme::light ? m_lightPickerTheme : m_darkPickerTheme;
}

bool GhosttyConfigurationViewModel::customEnabled(Scheme scheme) const
{
    return scheme == Scheme::light ? m_lightCustomEnabled : m_darkCustomEnabled;
}

int GhosttyConfigurationViewModel::shownFontSize() const
{
    return TerminalFontSize::shown(m_fontSize);
}

void GhosttyConfigurationViewModel::loadPreferences()
{
    using namespace SharedPreferences;
    const QString light = tailscaleSSHGhosttyLightTheme.get();
    // An empty preference turns custom on and shows the default name, so "" gives true and
    // "Alabaster". A stored "Afterglow" gives false and "Afterglow".
    m_lightCustomEnabled = light.isEmpty();
    m_lightPickerTheme = light.isEmpty() ? defaultLightTheme : light;
    const QString dark = tailscaleSSHGhosttyDarkTheme.get();
    m_darkCustomEnabled = dark.isEmpty();
    m_darkPickerTheme = dark.isEmpty() ? defaultDarkTheme : dark;
    m_fontFollowTheme = tailscaleSSHTerminalFontFollowTheme.get();
    m_fontFamily = tailscaleSSHTerminalFontFamily.get();
    m_fontSize = tailscaleSSHTerminalFontSize.get();
    // Cleared before the signal, because the page ignores changed while loading is still set.
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> GhosttyConfigurationViewModel::customConfigurationToggled(Scheme scheme, bool on)
{
    (scheme == Scheme::light ? m_lightCustomEnabled : m_darkCustomEnabled) = on;
    Q_EMIT changed();
    // Switching the custom text off stores the name the theme row shows, so the appearance
    // gets back exactly what the user sees; the custom text itself stays stored either way.
    const QString stored = on ? QString() : pickerTheme(scheme);
    // Only locals are used from here on, so the object may be destroyed during the wait without a
    // guard.
    co_await themeKey(scheme).setAsync(stored);
}

QCoro::Task<void> GhosttyConfigurationViewModel::themeSelected(Scheme scheme, QString name)
{
    // Storing an empty name would switch the appearance to the custom text.
    if (name.isEmpty()) {
        co_return;
    }
    QPointer<GhosttyConfigurationViewModel> self(this);
    // The name is a by-value parameter, so it lives in the coroutine across the wait even when the
    // caller's string is gone.
    co_await themeKey(scheme).setAsync(name);
    if (self) {
        self->pickerThemeField(scheme) = name;
        Q_EMIT self->changed();
    }
}

QCoro::Task<void> GhosttyConfigurationViewModel::followThemeToggled(bool on)
{
    m_fontFollowTheme = on;
    Q_EMIT changed();
    co_await SharedPreferences::tailscaleSSHTerminalFontFollowTheme.setAsync(on);
}

QCoro::Task<void> GhosttyConfigurationViewModel::fontFamilySelected(QString name)
{
    QPointer<GhosttyConfigurationViewModel> self(this);
    // An empty name is let through, unlike for a theme, since it stands for no chosen family.
    co_await SharedPreferences::tailscaleSSHTerminalFontFamily.setAsync(name);
    if (self) {
        self->m_fontFamily = name;
        Q_EMIT self->changed();
    }
}

QCoro::Task<void> GhosttyConfigurationViewModel::fontSizeChanged(double size)
{
    const auto usable = TerminalFontSize::usable(size);
    // A rejected size changes neither the field nor the preference and emits nothing.
    if (!usable) {
        co_return;
    }
    m_fontSize = *usable;
    Q_EMIT changed();
    co_await SharedPreferences::tailscaleSSHTerminalFontSize.setAsync(*usable);
}

} // namespace kelvra
