#pragma once
// The state of the "Remote Control" settings page: the stored remote servers (read from the
// store each time the page comes on screen and after every change), whether this machine is
// set to be controlled from others with a stored secret too weak for that, and the deletion
// of servers. A server that is deleted while the engine windows control it is given up for
// the local device first. isLoading is true until the first read of the list ended.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/storage/RemoteServer.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include <functional>

namespace kelvra {

class ExtensionEnvironments;
class RemoteServerManager;
class SecretStore;

class RemoteControlViewModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(bool listenerSecretIsWeak READ listenerSecretIsWeak NOTIFY listenerSecretIsWeakChanged)

public:
    // `secrets` holds this machine's remote-control secret.
    RemoteControlViewModel(ExtensionEnvironments& environments, RemoteServerManager& store, SecretStore& secrets, QObject* parent = nullptr);

    RemoteServerManager& store() const { return m_store; }
    const QList<RemoteServer>& servers() const { return m_servers; }
    bool listenerSecretIsWeak() const { return m_listenerSecretWeak; }

    // Each never throws: a failure becomes the alert.
    QCoro::Task<void> loadServers();
    QCoro::Task<void> checkListenerSecret();
    QCoro::Task<void> deleteServer(RemoteServer server);
    // What an editor of this page runs once it stored a change: the list is read again while
    // this model lives.
    std::function<QCoro::Task<void>()> reloadAfterChange();
    // The servers at `positions` of the list, one after the other; a failure stops none.
    QCoro::Task<void> deleteServers(QList<int> positions);

Q_SIGNALS:
    void serversChanged();
    void listenerSecretIsWeakChanged();
    // Every check ended, whether or not it changed anything.
    void listenerSecretChecked();

private:
    QPointer<ExtensionEnvironments> m_environments;
    RemoteServerManager& m_store;
    SecretStore& m_secrets;
    QList<RemoteServer> m_servers;
    bool m_listenerSecretWeak = false;
};

} // namespace kelvra
