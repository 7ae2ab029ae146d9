/*
 * Maps each settings page to its title, its symbol and a function that builds it. The enum value
 * is the index into the builder array, so registering a page again replaces its builder. Builders
 * that take no tray preferences are wrapped into the form that does, which leaves contentView a
 * single kind to call. withOwnPages fills in six pages; Remote Control has no builder until one is
 * registered, and contentView returns null for it.
 */
#include "ApplicationLibrary/settings/SettingsPageTable.h"

#include "ApplicationLibrary/settings/AppView.h"
#include "ApplicationLibrary/settings/CoreView.h"
#include "ApplicationLibrary/settings/OnDemandRulesView.h"
#include "ApplicationLibrary/settings/PacketTunnelView.h"
#include "ApplicationLibrary/settings/ProfileOverrideView.h"
#include "ApplicationLibrary/settings/SponsorsView.h"
#include "ApplicationLibrary/settings/SymbolLabel.h"

namespace kelvra {

SettingsPageTable SettingsPageTable::withOwnPages()
{
    SettingsPageTable table;
    // The lambda's parameter list picks the registerPage overload: three parameters make a
    // TrayBuilder, two make a Builder.
    table.registerPage(SettingsPage::app, [](ExtensionEnvironments&, TunnelControl& tunnel, const KelvraEnvironmentValues& tray) {
        return new AppView(tunnel, tray);
    });
    table.registerPage(SettingsPage::core, [](ExtensionEnvironments&, TunnelControl& tunnel) { return new CoreView(tunnel); });
    table.registerPage(SettingsPage::onDemandRules,
        [](ExtensionEnvironments&, TunnelControl& tunnel) { return new OnDemandRulesView(tunnel); });
    table.registerPage(SettingsPage::packetTunnel, [](ExtensionEnvironments&, TunnelControl& tunnel) { return new PacketTunnelView(tunnel); });
    table.registerPage(SettingsPage::profileOverride,
        [](ExtensionEnvironments&, TunnelControl& tunnel) { return new ProfileOverrideView(tunnel); });
    // SponsorsView gets no opener here, so it falls back to opening its links through
    // QDesktopServices.
    table.registerPage(SettingsPage::sponsors, [](ExtensionEnvironments&, TunnelControl&) { return new SponsorsView; });
    return table;
}

QString SettingsPageTable::title(SettingsPage page)
{
    // There is no default case, so a compiler with switch warnings can point out an enumerator
    // missing here; symbol() needs the same entry. A value without a case gives an empty title.
    switch (page) {
    case SettingsPage::app:
        return QStringLiteral("App");
    case SettingsPage::core:
        return QStringLiteral("Core");
    case SettingsPage::packetTunnel:
        return QStringLiteral("Packet Tunnel");
    case SettingsPage::onDemandRules:
        return QStringLiteral("On Demand Rules");
    case SettingsPage::profileOverride:
        return QStringLiteral("Profile Override");
    case SettingsPage::remoteControl:
        return QStringLiteral("Remote Control");
    case SettingsPage::sponsors:
        return QStringLiteral("Sponsors");
    }
    return {};
}

QString SettingsPageTable::symbol(SettingsPage page)
{
    switch (page) {
    case SettingsPage::app:
        return QStringLiteral("app.badge.fill");
    case SettingsPage::core:
        return QStringLiteral("shippingbox.fill");
    case SettingsPage::packetTunnel:
        return QStringLiteral("aspectratio.fill");
    case SettingsPage::onDemandRules:
        return QStringLiteral("filemenu.and.selection");
    case SettingsPage::profileOverride:
        return QStringLiteral("square.dashed.inset.filled");
    case SettingsPage::remoteControl:
        return QStringLiteral("antenna.radiowaves.left.and.right");
    case SettingsPage::sponsors:
        return QStringLiteral("heart.fill");
    }
    return {};
}

QWidget* SettingsPageTable::label(SettingsPage page) { return symbolLabel(title(page), symbol(page)); }

void SettingsPageTable::registerPage(SettingsPage page, Builder builder)
{
    // The wrapper owns the moved builder and drops the tray argument. Naming TrayBuilder selects
    // the other overload, so this does not call itself.
    registerPage(page, TrayBuilder([builder = std::move(builder)](ExtensionEnvironments& environments, TunnelControl& tunnel,
                                       const KelvraEnvironmentValues&) { return builder(environments, tunnel); }));
}

// The index is not checked: a page added to the enum also needs a further slot in m_builders,
// which has seven.
void SettingsPageTable::registerPage(SettingsPage page, TrayBuilder builder) { m_builders[static_cast<int>(page)] = std::move(builder); }

bool SettingsPageTable::isRegistered(SettingsPage page) const { return static_cast<bool>(m_builders[static_cast<int>(page)]); }

QWidget* SettingsPageTable::contentView(SettingsPage page, ExtensionEnvironments& environments, TunnelControl& tunnel,
                                        const KelvraEnvironmentValues& trayBindings) const
{
    const auto& builder = m_builders[static_cast<int>(page)];
    // Each call runs the builder again and keeps no pointer to the result, so the caller must give
    // the page an owner.
    return builder ? builder(environments, tunnel, trayBindings) : nullptr;
}

} // namespace kelvra
