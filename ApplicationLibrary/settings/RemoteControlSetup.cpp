/*
 * Connects the stored remote servers with the engine selection, the notifications and the settings
 * page. When the store reports a change, the notification is passed on and the controlled server
 * is looked up again, then selected anew or replaced by the local device. A second install on the
 * same objects would double these connections.
 */
#include "ApplicationLibrary/settings/RemoteControlSetup.h"

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/settings/RemoteControlView.h"
#include "ApplicationLibrary/settings/SettingsPageTable.h"
#include "Library/storage/RemoteServerManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QPointer>

namespace kelvra::RemoteControlSetup {
namespace {

QCoro::Task<void> followStoredServer(QPointer<RemoteServerManager> servers, QPointer<ExtensionEnvironments> engine)
{
    // Only a remote server with an id can be found again in the store, so without one there is
    // nothing to follow.
    if (!servers || !engine || !engine->currentRemoteServer() || !engine->currentRemoteServer()->id) {
        co_return;
    }
    const qint64 id = *engine->currentRemoteServer()->id;
    QList<RemoteServer> stored;
    try {
        stored = co_await servers->list();
    } catch (const std::exception&) {
        // Unreadable now: the windows keep the record they have.
        co_return;
    }
    // The selection may have changed during the read. If server 7 was controlled at the start and
    // 9 is now, the result for 7 must not replace it.
    if (!engine || !engine->currentRemoteServer() || engine->currentRemoteServer()->id != id) {
        co_return;
    }
    // Matched by id alone, so a record whose name or other fields were edited is still found.
    const auto found = std::find_if(stored.begin(), stored.end(), [id](const RemoteServer& server) { return server.id == id; });
    if (found == stored.end()) {
        engine->selectLocalDevice();
    } else {
        engine->selectRemoteServer(*found);
    }
}

} // namespace

void install(ExtensionEnvironments& environments, RemoteServerManager& store, SecretStore& secrets, EngineNotifications& notifications,
    SettingsPageTable& pages)
{
    QPointer<RemoteServerManager> servers(&store);
    QPointer<ExtensionEnvironments> engine(&environments);

    // The page is built only when asked for, so the store and the secrets must still exist then.
    // The engine parameter is the one given by the page table and hides the pointer outside.
    pages.registerPage(SettingsPage::remoteControl, [servers, &secrets](ExtensionEnvironments& engine, TunnelControl&) -> QWidget* {
        return new RemoteControlView(engine, *servers, secrets);
    });

    QObject::connect(&store, &RemoteServerManager::remoteServersUpdated, &notifications, &EngineNotifications::remoteServersUpdated);
    // The engine windows follow an edit of the server they control (a corrected secret
    // reaches the engine at once); a deleted one gives way to this device.
    QObject::connect(&store, &RemoteServerManager::remoteServersUpdated, &environments, [servers, engine] { followStoredServer(servers, engine); });
    // One signal is joined straight to the other, so listeners need to know only the notifications
    // object.
    QObject::connect(&environments, &ExtensionEnvironments::currentRemoteServerChanged, &notifications,
        &EngineNotifications::currentRemoteServerChanged);
}

} // namespace kelvra::RemoteControlSetup
