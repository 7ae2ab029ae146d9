/*
 * Declares a secret backend whose entries live in the object itself and vanish with it. Whether it
 * refuses is fixed at construction.
 */
#pragma once
// A keyring in memory for tests; optionally one that refuses every operation.

#include "Library/storage/SecretStore.h"

#include <QMap>
#include <QPair>

#include <mutex>

namespace kelvra {

class InMemorySecretBackend final : public SecretStore::Backend {
public:
    explicit InMemorySecretBackend(bool refuseEverything) : m_refuse(refuseEverything) {}

    SecretStore::ReadResult read(const QString& service, const QString& account) override;
    SecretStore::Status write(const QString& service, const QString& account, const QByteArray& data) override;
    SecretStore::Status remove(const QString& service, const QString& account) override;

private:
    // Guards m_items against calls from several threads.
    std::mutex m_mutex;
    bool m_refuse;
    // Keyed by service first, then account, so one account name under two services makes two
    // entries.
    QMap<QPair<QString, QString>, QByteArray> m_items;
};

} // namespace kelvra
