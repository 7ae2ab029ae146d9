#pragma once
// The pages of the engine's settings, in their order: the element of the settings stack's
// path and what a request to open one settings page names. `app` is where the root helper is
// registered; `core` holds the switch of the deprecated-option warnings.

#include <QMetaType>
#include <QObject>

namespace kelvra {

namespace SettingsPageType {
Q_NAMESPACE

enum class SettingsPage : int {
    app,
    core,
    packetTunnel,
    onDemandRules,
    profileOverride,
    remoteControl,
    sponsors,
};
Q_ENUM_NS(SettingsPage)

} // namespace SettingsPageType

using SettingsPageType::SettingsPage;

} // namespace kelvra
