#include "Library/storage/SecretStore.h"

#include "Library/core/SharedInstance.h"
#include "Library/storage/InMemorySecretBackend.h"
#include "Library/storage/KeychainBackend.h"

#include <mutex>

namespace kelvra {
namespace {

std::mutex gMutex;
std::chrono::milliseconds gTimeout { 10000 };

} // namespace

SecretStore::SecretStore(std::unique_ptr<Backend> backend)
    : m_backend(backend ? std::move(backend) : std::make_unique<KeychainBackend>(gTimeout))
{
}

SecretStore& SecretStore::shared() { return SharedInstance<SecretStore>::get("SecretStore"); }

void SecretStore::setBackend(std::unique_ptr<Backend> backend)
{
    std::lock_guard lock(gMutex);
    shared().m_backend = std::move(backend);
}

void SecretStore::useInMemoryBackend(bool refuseEverything)
{
    setBackend(std::make_unique<InMemorySecretBackend>(refuseEverything));
}

void SecretStore::useKeychainBackend()
{
    setBackend(std::make_unique<KeychainBackend>(gTimeout));
}

void SecretStore::setTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(gMutex);
    gTimeout = timeout;
    if (auto* keychain = dynamic_cast<KeychainBackend*>(shared().m_backend.get())) {
        keychain->setTimeout(timeout);
    }
}

SecretStore::ReadResult SecretStore::read(const QString& service, const QString& account)
{
    return m_backend->read(service, account);
}

SecretStore::Status SecretStore::write(const QString& service, const QString& account, const QByteArray& data)
{
    return m_backend->write(service, account, data);
}

SecretStore::Status SecretStore::add(const QString& service, const QString& account, const QByteArray& data)
{
    const ReadResult existing = m_backend->read(service, account);
    if (existing.status == Status::ok) {
        return Status::duplicate;
    }
    if (existing.status == Status::unavailable) {
        return Status::unavailable;
    }
    return m_backend->write(service, account, data);
}

SecretStore::Status SecretStore::remove(const QString& service, const QString& account)
{
    return m_backend->remove(service, account);
}

bool SecretStore::isUsable()
{
    const Status status = m_backend->read(QStringLiteral("com.holvrenta.kelvra.probe"), QStringLiteral("availability")).status;
    return status == Status::ok || status == Status::notFound;
}

} // namespace kelvra
