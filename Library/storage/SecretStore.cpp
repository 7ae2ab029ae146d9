/*
 * Passes secret reads and changes to an exchangeable backend and keeps at most one early read. A
 * matching read takes that result once; a change to an item, a new early read, a backend swap and
 * destruction first wait for it and drop it, so a later read does not get an answer from before
 * the change and the job does not outlive its backend.
 */
#include "Library/storage/SecretStore.h"

#include "Library/core/SharedInstance.h"
#include "Library/storage/InMemorySecretBackend.h"
#include "Library/storage/KeychainBackend.h"

#include <mutex>

namespace kelvra {
namespace {

std::mutex gMutex;
// Handed to the keychain backends built here; setTimeout also updates one already in use.
std::chrono::milliseconds gTimeout { 10000 };

} // namespace

SecretStore::SecretStore(std::unique_ptr<Backend> backend)
    : m_backend(backend ? std::move(backend) : std::make_unique<KeychainBackend>(gTimeout))
{
}

SecretStore::~SecretStore() { settleReadAhead(); }

SecretStore& SecretStore::shared() { return SharedInstance<SecretStore>::get("SecretStore"); }

void SecretStore::setBackend(std::unique_ptr<Backend> backend)
{
    shared().settleReadAhead();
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
    std::unique_lock lock(m_aheadMutex);
    // A read of another item leaves the early one in place and goes to the backend.
    if (m_ahead && m_ahead->service == service && m_ahead->account == account) {
        std::future<ReadResult> answer = std::move(m_ahead->answer);
        m_ahead.reset();
        // Unlocked before get(), which can block until the job ends.
        lock.unlock();
        return answer.get();
    }
    lock.unlock();
    return m_backend->read(service, account);
}

void SecretStore::readAhead(const QString& service, const QString& account)
{
    settleReadAhead();
    std::lock_guard lock(m_aheadMutex);
    // The job holds a bare pointer to the backend, so code that replaces m_backend must settle
    // first.
    Backend* backend = m_backend.get();
    m_ahead = ReadingAhead { service, account, std::async(std::launch::async, [backend, service, account] { return backend->read(service, account); }) };
}

void SecretStore::settleReadAhead()
{
    std::optional<ReadingAhead> ahead;
    {
        // Taken out under the lock but awaited outside it, so other callers are not held up by the
        // wait.
        std::lock_guard lock(m_aheadMutex);
        ahead = std::exchange(m_ahead, std::nullopt);
    }
    if (ahead && ahead->answer.valid()) {
        ahead->answer.wait();
    }
}

SecretStore::Status SecretStore::write(const QString& service, const QString& account, const QByteArray& data)
{
    settleReadAhead();
    return m_backend->write(service, account, data);
}

SecretStore::Status SecretStore::add(const QString& service, const QString& account, const QByteArray& data)
{
    settleReadAhead();
    const ReadResult existing = m_backend->read(service, account);
    if (existing.status == Status::ok) {
        return Status::duplicate;
    }
    // Only a missing item goes on to the write; with no answer, an existing item could be
    // overwritten unseen.
    if (existing.status == Status::unavailable) {
        return Status::unavailable;
    }
    return m_backend->write(service, account, data);
}

SecretStore::Status SecretStore::remove(const QString& service, const QString& account)
{
    settleReadAhead();
    return m_backend->remove(service, account);
}

bool SecretStore::isUsable()
{
    // Asks the backend directly, leaving an early read alone; a missing probe item still proves
    // that the keyring answers.
    const Status status = m_backend->read(QStringLiteral("com.holvrenta.kelvra.probe"), QStringLiteral("availability")).status;
    return status == Status::ok || status == Status::notFound;
}

} // namespace kelvra
