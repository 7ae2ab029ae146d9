#pragma once
// How the SSH terminal windows look, beside the other shared preferences: per appearance a
// catalog theme name (the empty text selects the custom configuration text instead), the
// two custom texts, and the font. A window reads them when it opens.

#include "Library/storage/SharedPreferences.h"

namespace kelvra {

// A JSON number; anything else stored reads as the key's default.
template <>
struct PreferenceCodec<double> {
    static QString encode(double value) { return detail::writeScalar(QJsonValue(value)); }
    static std::optional<double> decode(const std::optional<QString>& text)
    {
        const auto v = detail::parseScalar(text);
        return v && v->isDouble() ? std::optional<double>(v->toDouble()) : std::nullopt;
    }
};

namespace SharedPreferences {

extern const Preference<QString> tailscaleSSHGhosttyLightTheme;
extern const Preference<QString> tailscaleSSHGhosttyDarkTheme;
extern const Preference<QString> tailscaleSSHGhosttyLightConfig;
extern const Preference<QString> tailscaleSSHGhosttyDarkConfig;
// On: a window applies only the font size; the family comes from its configuration.
extern const Preference<bool> tailscaleSSHTerminalFontFollowTheme;
// Empty: no family of its own.
extern const Preference<QString> tailscaleSSHTerminalFontFamily;
extern const Preference<double> tailscaleSSHTerminalFontSize;

} // namespace SharedPreferences

} // namespace kelvra
