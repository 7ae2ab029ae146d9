/*
 * Prepares and clears away what a test of the remote-control listener needs. SetUp() writes
 * certificates, points the environment at them and at a free port, and selects a loopback profile.
 * A test then stores a secret, starts the engine and connects with the RemoteServer that server()
 * builds; m_port ties that address to the listener's setting.
 */
#include "tests/tunnel/RemoteControlHostTest.h"

#include "Library/storage/SecretStore.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/RemoteControlSettings.h"
#include "Library/tunnel/TunnelStatus.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

namespace kelvra::test {
namespace {

// TearDown() unsets these names, so a variable added to SetUp() belongs here too, or it stays set
// for later tests of the same process.
const char* const kSettings[] = { "KELVRA_REMOTE_CONTROL_LISTEN", "KELVRA_REMOTE_CONTROL_CERT", "KELVRA_REMOTE_CONTROL_KEY", "KELVRA_REMOTE_CA_FILE" };

} // namespace

// The blank at the end matters: storeSecret() appends a newline, and a reader that trimmed more
// than that would store another secret than the client sends.
const QByteArray RemoteControlHostTest::kSecret = "demo secret with blanks ";

void RemoteControlHostTest::SetUp()
{
    TunnelTest::SetUp();
    // kelvra-system reads its secret from the test session's Secret Service.
    SecretStore::useKeychainBackend();
    ASSERT_TRUE(m_files.isValid());
    useKeyType(KeyType::ec);
    m_port = closedPort();
    qputenv("KELVRA_REMOTE_CONTROL_LISTEN", QStringLiteral("127.0.0.1:%1").arg(m_port).toUtf8());
    qputenv("KELVRA_REMOTE_CONTROL_CERT", (m_files.path() + QStringLiteral("/server.pem")).toUtf8());
    qputenv("KELVRA_REMOTE_CONTROL_KEY", (m_files.path() + QStringLiteral("/server.key")).toUtf8());
    qputenv("KELVRA_REMOTE_CA_FILE", (m_files.path() + QStringLiteral("/ca.pem")).toUtf8());
    m_listener = listener();
    selectProfile(loopbackConfiguration(m_listener->serverPort(), closedPort()));
}

void RemoteControlHostTest::TearDown()
{
    TunnelTest::TearDown();
    const RealKeyringLock keyring;
    // Removed before the in-memory backend is chosen, since shared() has to reach the Secret
    // Service here.
    SecretStore::shared().remove(RemoteControlSettings::secretService(), RemoteControlSettings::secretAccount());
    SecretStore::useInMemoryBackend();
    for (const char* name : kSettings) {
        qunsetenv(name);
    }
}

void RemoteControlHostTest::useKeyType(KeyType type)
{
    // The directory stays the same, so after a second call with another key type the paths in the
    // environment still hold.
    ASSERT_TRUE(makeCertificates(m_files.path(), type == KeyType::ec ? CertificateKey::ec : CertificateKey::rsa));
}

bool RemoteControlHostTest::storeSecret(const QByteArray& secret)
{
    const RealKeyringLock keyring;
    return runToSuccess(kelvra::test::kelvraSystemProgram(), { QStringLiteral("--set-remote-control-secret") }, secret + "\n");
}

void RemoteControlHostTest::startEngine()
{
    ExtensionProfile* profile = await(ExtensionProfile::connect({}));
    ASSERT_EQ(profile->status(), TunnelStatus::connected);
}

RemoteServer RemoteControlHostTest::server(const QString& secret) const
{
    RemoteServer remote;
    remote.id = 1;
    remote.url = RemoteServer::validateURL(QStringLiteral("127.0.0.1:%1").arg(m_port));
    remote.secret = secret;
    return remote;
}

} // namespace kelvra::test
