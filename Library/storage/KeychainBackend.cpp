/*
 * Runs each keyring read, write or delete as a QtKeychain job on one worker thread and gives the
 * calling thread a synchronous result. The public methods differ in the job they build; a common
 * helper queues it on the worker's event loop, sleeps on a condition variable and returns what the
 * job reported. Both threads meet in one outcome guarded by its mutex. The caller must not be the
 * worker thread itself, since the queued job could not start while it waits.
 */
#include "Library/storage/KeychainBackend.h"

#include "Library/core/SystemLog.h"

#include <QMetaObject>
#include <qt6keychain/keychain.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kelvra {
namespace {

const SystemLog kKeychainBackendLog("SecretStore");

// What a job reports back; shared so a job that outlives its waiter writes harmlessly.
struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    SecretStore::ReadResult result;
};

// Only a missing entry is told apart from success; every other error becomes unavailable, so a
// caller can tell a failure from an absent secret.
SecretStore::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::notFound;
    default:
        return SecretStore::Status::unavailable;
    }
}

} // namespace

KeychainBackend::KeychainBackend(std::chrono::milliseconds timeout) : m_timeout(timeout)
{
    m_thread.setObjectName(QStringLiteral("SecretStore"));
    // Created without a parent, because Qt does not move an object that has one to another thread.
    m_context = new QObject();
    m_context->moveToThread(&m_thread);
    // A thread that has left its event loop still handles deferred deletes, so the context is
    // deleted on its own thread.
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

KeychainBackend::~KeychainBackend()
{
    m_thread.quit();
    m_thread.wait(2000);
}

namespace {

// Starts `makeJob` on the worker thread and waits for its outcome or the time-out.
SecretStore::ReadResult runJob(QObject* context, std::chrono::milliseconds timeout,
    std::function<QKeychain::Job*()> makeJob, bool wantsData)
{
    auto outcome = std::make_shared<Outcome>();
    QMetaObject::invokeMethod(context, [outcome, makeJob, wantsData] {
        QKeychain::Job* job = makeJob();
        // Without a usable keyring the job fails instead of storing the secret in plain text.
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, [outcome, wantsData](QKeychain::Job* finishedJob) {
            std::lock_guard lock(outcome->mutex);
            outcome->result.status = statusOf(finishedJob->error());
            // The cast holds because only read() asks for data, and it builds a ReadPasswordJob.
            if (wantsData && finishedJob->error() == QKeychain::NoError) {
                outcome->result.data = static_cast<QKeychain::ReadPasswordJob*>(finishedJob)->binaryData();
            }
            outcome->finished = true;
            outcome->done.notify_all();
        });
        job->start();
    }, Qt::QueuedConnection);

    std::unique_lock lock(outcome->mutex);
    // The predicate covers spurious wake-ups and a job that finished before the wait began. A
    // time-out does not cancel the job, so a write reported as unavailable may still take effect.
    if (!outcome->done.wait_for(lock, timeout, [&] { return outcome->finished; })) {
        kKeychainBackendLog.warning(QStringLiteral("The keyring did not answer in time"));
        return { SecretStore::Status::unavailable, {} };
    }
    return outcome->result;
}

} // namespace

SecretStore::ReadResult KeychainBackend::read(const QString& service, const QString& account)
{
    return runJob(m_context, m_timeout, [service, account] {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        return job;
    }, true);
}

SecretStore::Status KeychainBackend::write(const QString& service, const QString& account, const QByteArray& data)
{
    return runJob(m_context, m_timeout, [service, account, data] {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(account);
        job->setBinaryData(data);
        return job;
    }, false).status;
}

SecretStore::Status KeychainBackend::remove(const QString& service, const QString& account)
{
    return runJob(m_context, m_timeout, [service, account] {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setKey(account);
        return job;
    }, false).status;
}

} // namespace kelvra
