#pragma once
// A fixture for tests of the remote-control listener of the real kelvra-system: a throwaway
// CA with a certificate for 127.0.0.1 (made with the openssl command), the listener's
// settings pointed at them and at a free port on 127.0.0.1, and the secret stored by
// "kelvra-system --set-remote-control-secret" in the test session's Secret Service.

#include "Library/storage/RemoteServer.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QByteArray>
#include <QTemporaryDir>

namespace kelvra::test {

class RemoteControlHostTest : public TunnelTest {
protected:
    enum class KeyType { ec, rsa };

    // The secret the tests store unless they say otherwise.
    static const QByteArray kSecret;

    void SetUp() override;
    void TearDown() override;

    // The listener's certificate and key: elliptic-curve unless a test asks for RSA before
    // starting the engine.
    void useKeyType(KeyType type);
    // Stores `secret` through kelvra-system's own option; true when it took it.
    bool storeSecret(const QByteArray& secret);
    void startEngine();
    // The listener as a remote server of the application.
    RemoteServer server(const QString& secret) const;

    QTemporaryDir m_files;
    quint16 m_port = 0;
    std::unique_ptr<QTcpServer> m_listener;
};

} // namespace kelvra::test
