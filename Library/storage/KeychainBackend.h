#pragma once
// The Secret Service backend of SecretStore: QtKeychain jobs on a worker thread with an
// event loop of its own, each waited for with a time-out.

#include "Library/storage/SecretStore.h"

#include <QThread>

#include <chrono>

namespace kelvra {

class KeychainBackend final : public SecretStore::Backend {
public:
    explicit KeychainBackend(std::chrono::milliseconds timeout);
    ~KeychainBackend() override;

    SecretStore::ReadResult read(const QString& service, const QString& account) override;
    SecretStore::Status write(const QString& service, const QString& account, const QByteArray& data) override;
    SecretStore::Status remove(const QString& service, const QString& account) override;

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    QThread m_thread;
    QObject* m_context = nullptr;
    std::chrono::milliseconds m_timeout;
};

} // namespace kelvra
