/*
 * Keeps each remote server as a database row and its secret as a keyring item, joined by the row's
 * id. A public coroutine hands a copy of its input to a blocking function on BlockingIO, which
 * runs the SQL and reaches the keyring through readSecret or writeSecret. Create and update write
 * the secret inside the database transaction, while remove clears it before the DELETE. A failure
 * comes out at the caller's co_await and skips remoteServersUpdated.
 */
#include "Library/storage/RemoteServerManager.h"

#include "Library/core/BlockingIO.h"
#include "Library/core/FilePath.h"
#include "Library/core/SharedInstance.h"
#include "Library/storage/RemoteServerError.h"
#include "Library/storage/SecretStore.h"
#include "Library/storage/SqliteDatabase.h"

#include <QPointer>

namespace kelvra {
namespace {

// A missing item reads as an empty secret, the counterpart of writeSecret; any other status but ok
// throws.
QString readSecret(qint64 id)
{
    const auto result = SecretStore::shared().read(RemoteServerManager::secretService(), RemoteServerManager::secretAccount(id));
    if (result.status == SecretStore::Status::notFound) {
        return {};
    }
    if (result.status != SecretStore::Status::ok) {
        throw RemoteServerError::keyringFailed(result.status);
    }
    return QString::fromUtf8(result.data);
}

// An empty secret is kept as no item at all.
void writeSecret(qint64 id, const QString& secret)
{
    const QString account = RemoteServerManager::secretAccount(id);
    const auto status = secret.isEmpty() ? SecretStore::shared().remove(RemoteServerManager::secretService(), account)
                                         : SecretStore::shared().write(RemoteServerManager::secretService(), account, secret.toUtf8());
    // notFound passes because removing an item that was never there already gives the wanted
    // state, as when a server without a secret is updated or removed.
    if (status != SecretStore::Status::ok && status != SecretStore::Status::notFound) {
        throw RemoteServerError::keyringFailed(status);
    }
}

QVariant nameValue(const RemoteServer& server) { return server.name ? QVariant(*server.name) : QVariant(); }

QList<RemoteServer> listBlocking()
{
    QList<RemoteServer> servers;
    for (const auto& row : SqliteDatabase::shared().query("SELECT id, name, server_order, url FROM remote_servers ORDER BY server_order, id")) {
        RemoteServer server;
        server.id = row.value(0).toLongLong();
        // The counterpart of nameValue, which hands over an invalid QVariant for no name; this
        // keeps "no name" apart from an empty one.
        if (row.value(1).isValid()) {
            server.name = row.value(1).toString();
        }
        server.order = quint32(row.value(2).toLongLong());
        server.url = row.value(3).toString();
        // A keyring failure for one server throws here and so fails the whole list.
        server.secret = readSecret(*server.id);
        servers.append(server);
    }
    return servers;
}

RemoteServer createBlocking(RemoteServer server)
{
    if (server.id) {
        throw RemoteServerError::storedAlready();
    }
    auto& db = SqliteDatabase::shared();
    db.transaction([&](SqliteDatabase& tx) {
        tx.query("INSERT INTO remote_servers (name, server_order, url) VALUES (?1, ?2, ?3)", { nameValue(server), qint64(server.order), server.url });
        // The keyring account is built from the row id, so the INSERT has to come before the
        // secret is written.
        server.id = tx.lastInsertRowID();
        // Inside the transaction: a secret that cannot be kept leaves no record behind.
        writeSecret(*server.id, server.secret);
    });
    return server;
}

void updateBlocking(const RemoteServer& server)
{
    if (!server.id) {
        throw RemoteServerError::notStoredYet();
    }
    SqliteDatabase::shared().transaction([&](SqliteDatabase& tx) {
        const auto updated = tx.query("UPDATE remote_servers SET name = ?1, server_order = ?2, url = ?3 WHERE id = ?4 RETURNING id",
            { nameValue(server), qint64(server.order), server.url, *server.id });
        // RETURNING yields a row only when the WHERE matched. No row means the server was deleted
        // meanwhile, and throwing here keeps writeSecret from storing a secret for it.
        if (updated.isEmpty()) {
            throw RemoteServerError::gone();
        }
        writeSecret(*server.id, server.secret);
    });
}

void removeBlocking(const RemoteServer& server)
{
    if (!server.id) {
        throw RemoteServerError::notStoredYet();
    }
    // If the keyring refuses, this throws before the DELETE and the record stays, so the removal
    // can be tried again.
    writeSecret(*server.id, QString());
    SqliteDatabase::shared().query("DELETE FROM remote_servers WHERE id = ?1", { *server.id });
}

} // namespace

RemoteServerManager::RemoteServerManager(QObject* parent) : QObject(parent) {}

RemoteServerManager& RemoteServerManager::shared() { return SharedInstance<RemoteServerManager>::get("RemoteServerManager"); }

QString RemoteServerManager::secretService() { return QStringLiteral("com.holvrenta.kelvra.remote-server"); }
// Ids count per home, and homes of one user (a demo's, a test's) share the keyring: the
// account names the home too.
QString RemoteServerManager::secretAccount(qint64 id) { return QStringLiteral("%1#%2").arg(FilePath::sharedDirectory()).arg(id); }

QCoro::Task<QList<RemoteServer>> RemoteServerManager::list() { co_return co_await BlockingIO::run([] { return listBlocking(); }); }

QCoro::Task<RemoteServer> RemoteServerManager::create(RemoteServer server)
{
    // The manager may be destroyed while the coroutine waits, so the signal goes out only if
    // `self` still points to it. The worker's lambda captures just the server, not `this`.
    QPointer<RemoteServerManager> self(this);
    const RemoteServer created = co_await BlockingIO::run([server] { return createBlocking(server); });
    if (self) {
        Q_EMIT remoteServersUpdated();
    }
    co_return created;
}

QCoro::Task<void> RemoteServerManager::update(RemoteServer server)
{
    QPointer<RemoteServerManager> self(this);
    co_await BlockingIO::run([server] { updateBlocking(server); });
    if (self) {
        Q_EMIT remoteServersUpdated();
    }
}

QCoro::Task<void> RemoteServerManager::remove(RemoteServer server)
{
    QPointer<RemoteServerManager> self(this);
    co_await BlockingIO::run([server] { removeBlocking(server); });
    if (self) {
        Q_EMIT remoteServersUpdated();
    }
}

} // namespace kelvra
