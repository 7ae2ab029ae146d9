#pragma once
// What the settings root knows of each settings page: its title, its symbol and the builder
// of its page. app/ builds the table of the run and each page's area registers its builder
// at start-up; the root lists only the pages that have one. Main thread.

#include "ApplicationLibrary/engine/SettingsPage.h"
#include "ApplicationLibrary/foundation/KelvraBinding.h"

#include <QString>

#include <functional>

class QWidget;

namespace kelvra {

class ExtensionEnvironments;
class TunnelControl;

class SettingsPageTable {
public:
    using Builder = std::function<QWidget*(ExtensionEnvironments&, TunnelControl&)>;
    // A page that also reads or changes the scene's tray preferences.
    using TrayBuilder = std::function<QWidget*(ExtensionEnvironments&, TunnelControl&, const KelvraEnvironmentValues&)>;

    // A table holding this area's pages (app, core, packet tunnel, on-demand rules, profile override, sponsors).
    static SettingsPageTable withOwnPages();

    // The English title and the symbol of `page`.
    static QString title(SettingsPage page);
    static QString symbol(SettingsPage page);
    // The label of a link to `page`: its symbol and localized title.
    static QWidget* label(SettingsPage page);

    void registerPage(SettingsPage page, Builder builder);
    void registerPage(SettingsPage page, TrayBuilder builder);
    bool isRegistered(SettingsPage page) const;
    // A new page for `page`, or null when none is registered.
    QWidget* contentView(SettingsPage page, ExtensionEnvironments& environments, TunnelControl& tunnel,
                         const KelvraEnvironmentValues& trayBindings = {}) const;

private:
    TrayBuilder m_builders[7];
};

} // namespace kelvra
