/*
 * Reads, checks and deletes through coroutines that suspend while the stores work. Since the model
 * can be destroyed during a wait, they keep a guarded pointer to it and look at that before
 * touching a member again. Storage errors caught on the way become the alert, and a deletion that
 * succeeds ends in a fresh read, so the list is taken from the store rather than patched.
 */
#include "ApplicationLibrary/settings/RemoteControlViewModel.h"

#include "Library/core/BlockingIO.h"
#include "Library/storage/RemoteServerManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/RemoteControlSecret.h"

#include <algorithm>

namespace kelvra {

RemoteControlViewModel::RemoteControlViewModel(ExtensionEnvironments& environments, RemoteServerManager& store, SecretStore& secrets, QObject* parent)
    : BaseViewModel(parent), m_environments(&environments), m_store(store), m_secrets(secrets)
{
    setLoading(true);
}

QCoro::Task<void> RemoteControlViewModel::checkListenerSecret()
{
    QPointer<RemoteControlViewModel> self(this);
    // The work captures the store's address instead of `this`, so it needs the store, not the
    // model, to live until it ends.
    SecretStore* secrets = &m_secrets;
    const bool weak = co_await BlockingIO::run([secrets] { return RemoteControlSecret::storedSecretIsWeak(*secrets); });
    if (!self) {
        co_return;
    }
    if (weak != m_listenerSecretWeak) {
        m_listenerSecretWeak = weak;
        Q_EMIT listenerSecretIsWeakChanged();
    }
    Q_EMIT listenerSecretChecked();
}

QCoro::Task<void> RemoteControlViewModel::loadServers()
{
    QPointer<RemoteControlViewModel> self(this);
    std::optional<QList<RemoteServer>> loaded;
    std::optional<AlertState> failure;
    try {
        loaded = co_await m_store.list();
    } catch (const std::exception& error) {
        failure = AlertState(QStringLiteral("load server list"), error);
    }
    if (!self) {
        co_return;
    }
    // A failed read leaves the earlier list standing, yet still ends loading and signals, so the
    // spinner gives way to the form.
    if (loaded) {
        m_servers = *loaded;
    }
    setLoading(false);
    Q_EMIT serversChanged();
    if (failure) {
        setAlert(std::move(failure));
    }
}

QCoro::Task<void> RemoteControlViewModel::deleteServer(RemoteServer server)
{
    QPointer<RemoteControlViewModel> self(this);
    if (m_environments) {
        const std::optional<RemoteServer>& current = m_environments->currentRemoteServer();
        const std::optional<qint64> currentID = current ? current->id : std::nullopt;
        // This comes before the removal, so the local device stays chosen even if the removal then
        // fails.
        if (server.id == currentID) {
            // The window must not stay on an engine whose record is about to go.
            m_environments->selectLocalDevice();
        }
    }
    try {
        co_await m_store.remove(server);
    } catch (const std::exception& error) {
        if (self) {
            setAlert(AlertState(QStringLiteral("delete server"), error));
        }
        co_return;
    }
    if (self) {
        co_await loadServers();
    }
}

std::function<QCoro::Task<void>()> RemoteControlViewModel::reloadAfterChange()
{
    return [self = QPointer<RemoteControlViewModel>(this)]() -> QCoro::Task<void> {
        if (self) {
            co_await self->loadServers();
        }
    };
}

QCoro::Task<void> RemoteControlViewModel::deleteServers(QList<int> positions)
{
    std::sort(positions.begin(), positions.end());
    // Servers are copied out before the first deletion, since a deletion reloads the list and
    // shifts positions. With four servers, positions 3, 1 and 9 pick those at 1 and 3; 9 is out of
    // range and skipped.
    QList<RemoteServer> doomed;
    for (int position : positions) {
        if (position >= 0 && position < m_servers.size()) {
            doomed.append(m_servers.at(position));
        }
    }
    QPointer<RemoteControlViewModel> self(this);
    for (const RemoteServer& server : doomed) {
        if (!self) {
            co_return;
        }
        co_await deleteServer(server);
    }
}

} // namespace kelvra
