#pragma once
// The store of remote servers: the records in the table "remote_servers" of the shared
// database, each server's secret in the Secret Service (one item per server id, never in the
// database, a file or a log line). Every operation runs off the main thread (BlockingIO)
// and throws DomainError("KelvraRemoteServer", …) or the keyring's failure; a change that
// succeeded is announced by remoteServersUpdated. app/ builds the one instance of the run.

#include "Library/storage/RemoteServer.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

namespace kelvra {

class RemoteServerManager : public QObject {
    Q_OBJECT

public:
    explicit RemoteServerManager(QObject* parent = nullptr);

    static RemoteServerManager& shared();

    // Ordered by `order`, then id; each with its secret.
    QCoro::Task<QList<RemoteServer>> list();
    // Stores a server without id and returns it with the id the store gave it.
    QCoro::Task<RemoteServer> create(RemoteServer server);
    // Replaces the stored record and secret of `server.id`.
    QCoro::Task<void> update(RemoteServer server);
    // Removes the secret first, so that no secret outlives its server.
    QCoro::Task<void> remove(RemoteServer server);

    // The Secret Service item of a server's secret (the account names the home and the id).
    static QString secretService();
    static QString secretAccount(qint64 id);

Q_SIGNALS:
    void remoteServersUpdated();
};

} // namespace kelvra
