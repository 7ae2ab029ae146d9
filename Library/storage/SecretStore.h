#pragma once
// Secrets by service and account, kept in the freedesktop Secret Service (through
// QtKeychain, never its plaintext fallback). The calls are synchronous: each job runs on the
// store's own worker thread and the caller waits at most `timeout`; a keyring that is
// absent, locked or stuck reads as `unavailable`, never as a hang.
// Tests swap in the in-memory backend (useInMemoryBackend), which can also play a keyring
// that refuses every operation. The store of a program is built at its start (app/,
// kelvra-system) and installed as the shared one.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvra {

class SecretStore {
public:
    enum class Status { ok, notFound, duplicate, unavailable };

    struct ReadResult {
        Status status = Status::unavailable;
        QByteArray data;
    };

    class Backend {
    public:
        virtual ~Backend() = default;
        virtual ReadResult read(const QString& service, const QString& account) = 0;
        virtual Status write(const QString& service, const QString& account, const QByteArray& data) = 0;
        virtual Status remove(const QString& service, const QString& account) = 0;
    };

    // `backend`: null for the Secret Service.
    explicit SecretStore(std::unique_ptr<Backend> backend = nullptr);
    ~SecretStore();
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    static SecretStore& shared();

    ReadResult read(const QString& service, const QString& account);
    // Starts reading an item now, on a thread of its own, for a caller that asks for it soon:
    // the first round trip to the keyring (its library, the bus, the session) then runs
    // beside the program's own start instead of before it. The next read of that item takes
    // this answer; a write or removal first lets it end and forgets it.
    void readAhead(const QString& service, const QString& account);
    // Replaces any existing item.
    Status write(const QString& service, const QString& account, const QByteArray& data);
    // Stores only when no item exists; an existing one gives `duplicate` and stays.
    Status add(const QString& service, const QString& account, const QByteArray& data);
    // Removing an item that does not exist is `notFound`.
    Status remove(const QString& service, const QString& account);
    // True when the keyring answers at all (a read that finds or misses an item).
    bool isUsable();

    // Tests: an in-memory backend; with `refuseEverything` every call is `unavailable`.
    static void useInMemoryBackend(bool refuseEverything = false);
    static void setBackend(std::unique_ptr<Backend> backend);
    // Back to the Secret Service (the default outside tests).
    static void useKeychainBackend();
    static void setTimeout(std::chrono::milliseconds timeout);

private:
    struct ReadingAhead {
        QString service;
        QString account;
        std::future<ReadResult> answer;
    };

    // Waits for a read ahead and forgets its answer, before anything changes the items.
    void settleReadAhead();

    std::unique_ptr<Backend> m_backend;
    std::mutex m_aheadMutex;
    std::optional<ReadingAhead> m_ahead;
};

} // namespace kelvra
