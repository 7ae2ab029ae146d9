/*
 * Keeps secrets in a map keyed by service and account. Each operation takes the mutex, then checks
 * the refusal flag, and only then touches the map, so a refusing backend answers unavailable even
 * for entries that do not exist.
 */
#include "Library/storage/InMemorySecretBackend.h"

namespace kelvra {

SecretStore::ReadResult InMemorySecretBackend::read(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    if (m_refuse) {
        return { SecretStore::Status::unavailable, {} };
    }
    const auto it = m_items.constFind({ service, account });
    if (it == m_items.constEnd()) {
        return { SecretStore::Status::notFound, {} };
    }
    return { SecretStore::Status::ok, *it };
}

SecretStore::Status InMemorySecretBackend::write(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    if (m_refuse) {
        return SecretStore::Status::unavailable;
    }
    // Replaces the data already held under the same pair, so writing twice leaves one entry.
    m_items.insert({ service, account }, data);
    return SecretStore::Status::ok;
}

SecretStore::Status InMemorySecretBackend::remove(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    if (m_refuse) {
        return SecretStore::Status::unavailable;
    }
    // The map reports how many entries it removed, so removing the same pair again gives notFound.
    return m_items.remove({ service, account }) > 0 ? SecretStore::Status::ok : SecretStore::Status::notFound;
}

} // namespace kelvra
