#include "ApplicationLibrary/settings/RemoteControlSetup.h"

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/engine/EngineWindowSlots.h"
#include "ApplicationLibrary/engine/RemoteControlSlot.h"
#include "ApplicationLibrary/settings/RemoteControlMenuItems.h"
#include "ApplicationLibrary/settings/RemoteControlView.h"
#include "ApplicationLibrary/settings/RemoteUptimeText.h"
#include "ApplicationLibrary/settings/SettingsPageTable.h"
#include "Library/storage/RemoteServerManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QPointer>

namespace kelvra::RemoteControlSetup {

void install(ExtensionEnvironments& environments, RemoteServerManager& store, EngineNotifications& notifications, SettingsPageTable& pages)
{
    EngineWindowSlots& slots = EngineWindowSlots::shared();
    QPointer<RemoteServerManager> servers(&store);
    QPointer<EngineNotifications> notices(&notifications);
    slots.listRemoteServers = [servers]() -> QCoro::Task<QList<RemoteServer>> {
        if (!servers) {
            co_return QList<RemoteServer>();
        }
        co_return co_await servers->list();
    };
    slots.currentRemoteServer = [](ExtensionEnvironments& engine) -> std::optional<QString> {
        const auto& current = engine.currentRemoteServer();
        return current ? std::optional<QString>(current->displayName()) : std::nullopt;
    };
    slots.switchToLocalDevice = [](ExtensionEnvironments& engine) { engine.selectLocalDevice(); };
    slots.fillRemoteControlMenu = [notices](QMenu* menu, ExtensionEnvironments& engine, const QList<RemoteServer>& list) {
        if (notices) {
            RemoteControlMenuItems::fill(menu, engine, list, *notices);
        }
    };
    slots.makeRemoteUptimeText = [](CommandClient* client) -> QWidget* { return new RemoteUptimeText(client); };

    QPointer<ExtensionEnvironments> engine(&environments);
    RemoteControlSlot::shared().selectedServer = [engine]() -> std::optional<QString> {
        if (!engine || !engine->currentRemoteServer()) {
            return std::nullopt;
        }
        return engine->currentRemoteServer()->displayName();
    };

    pages.registerPage(SettingsPage::remoteControl, [servers](ExtensionEnvironments& engine, TunnelControl&) -> QWidget* {
        return new RemoteControlView(engine, *servers);
    });

    QObject::connect(&store, &RemoteServerManager::remoteServersUpdated, &notifications, &EngineNotifications::remoteServersUpdated);
    QObject::connect(&environments, &ExtensionEnvironments::currentRemoteServerChanged, &notifications,
        &EngineNotifications::currentRemoteServerChanged);
}

} // namespace kelvra::RemoteControlSetup
