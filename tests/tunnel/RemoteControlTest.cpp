// Remote control over TLS against the real kelvra-system: it listens on 127.0.0.1 with a
// certificate of a throwaway CA and a secret in the test session's Secret Service. The
// right secret and CA reach the engine's streams and commands; a wrong secret, an unknown
// CA or a host without secret leave the client disconnected; a remote peer gets no tunnel
// control and writes no report; only forward-secret, authenticated-encryption sessions are
// taken; a weak secret is not stored, a generated one works. (tests/hostile holds the
// listener under floods of peers.)

#include "Library/core/DomainError.h"
#include "Library/storage/RemoteServer.h"
#include "Library/storage/ReportArchive.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/storage/SecretStore.h"
#include "Library/tunnel/RemoteControlListener.h"
#include "Library/tunnel/RemoteControlSecret.h"
#include "Library/tunnel/RemoteControlSettings.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelSocket.h"
#include "Library/tunnel/TunnelStatus.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "Library/engine/ZovavuNetworkQualityTest.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/RemoteControlHostTest.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QSslCipher>
#include <QSslSocket>
#include <QTest>

namespace kelvra::test {
namespace {

class RemoteControlTest : public RemoteControlHostTest {
protected:
    // Hides the fixture's version and turns a refusal into a test failure. A test that expects a
    // refusal calls RemoteControlHostTest::storeSecret() by its full name and looks at the result.
    void storeSecret(const QByteArray& secret) { ASSERT_TRUE(RemoteControlHostTest::storeSecret(secret)); }
};

TEST_F(RemoteControlTest, TheRightSecretAndCAReachTheEnginesStatusModesAndStartTime)
{
    storeSecret(kSecret);
    startEngine();
    CommandTarget target;
    target.setRemoteServer(server(QString::fromUtf8(kSecret)));
    CommandClient client({ CommandClient::ConnectionType::status, CommandClient::ConnectionType::clashMode }, 300, &target);
    client.connect();
    // Status and mode list are separate subscriptions and may arrive in either order, so both are
    // awaited before status() is dereferenced below.
    ASSERT_TRUE(waitUntil([&] { return client.status().has_value() && !client.clashModeList().isEmpty(); }));
    EXPECT_TRUE(client.isConnected());
    EXPECT_GT(client.status()->memory, 0);

    await(target.standaloneClient()->setClashMode(QStringLiteral("Global")));
    // The mode is set through the standalone client but seen through the CommandClient's own
    // stream, so the change arrives some time after the call has returned.
    EXPECT_TRUE(waitUntil([&] { return client.currentClashMode() == QLatin1String("Global"); }));
    const qint64 startedAt = await(target.standaloneClient()->getStartedAt());
    EXPECT_GT(startedAt, 0);
    // Both values are milliseconds since the epoch on one machine's clock, so the start cannot lie
    // after the present.
    EXPECT_LE(startedAt, QDateTime::currentMSecsSinceEpoch());
}

TEST_F(RemoteControlTest, AWrongSecretAnUnknownCAAndAHostWithoutSecretLeaveTheClientDisconnected)
{
    // Gives the code of the TunnelError that the attempt threw, or 0 if it went through. An
    // exception of another type is not caught and fails the test.
    const auto codeOf = [](const std::function<void()>& attempt) {
        try {
            attempt();
        } catch (const TunnelError& error) {
            return error.code();
        }
        return 0;
    };
    {
        SCOPED_TRACE("no secret stored: nothing listens");
        // Done before the engine starts, so that the host comes up without a secret. It is stopped
        // and gone before one is stored, and the next startEngine() launches a host that can find
        // it.
        SecretStore::shared().remove(RemoteControlSettings::secretService(), RemoteControlSettings::secretAccount());
        startEngine();
        // The code must be notRunning and not authenticationFailed: with no listener on the port,
        // the secret is not compared at all.
        EXPECT_EQ(codeOf([&] { await(TunnelSocket::connectToRemote(server(QStringLiteral("x")), std::chrono::seconds(3))); }),
            TunnelError::notRunning);
        await(ExtensionProfile::stopAll());
        ASSERT_TRUE(hostGone());
    }
    storeSecret(kSecret);
    startEngine();
    {
        SCOPED_TRACE("wrong secret");
        EXPECT_EQ(codeOf([&] { await(TunnelSocket::connectToRemote(server(QStringLiteral("guess")), std::chrono::seconds(5))); }),
            TunnelError::authenticationFailed);
        CommandTarget target;
        target.setRemoteServer(server(QStringLiteral("guess")));
        CommandClient client({ CommandClient::ConnectionType::status }, 300, &target);
        client.connect();
        // Waiting for failure() first gives the two checks below a meaning; before the attempt has
        // ended, a client is not connected either.
        ASSERT_TRUE(waitUntil([&] { return client.failure().has_value(); }));
        EXPECT_FALSE(client.isConnected());
        EXPECT_FALSE(client.status().has_value());
    }
    {
        SCOPED_TRACE("unknown CA");
        // This changes the environment of the test process, while the host keeps running with the
        // certificate it was started with. The secret is the right one, so the unknown CA is the
        // sole reason left for the connection to fail.
        qunsetenv("KELVRA_REMOTE_CA_FILE");
        EXPECT_EQ(codeOf([&] { await(TunnelSocket::connectToRemote(server(QString::fromUtf8(kSecret)), std::chrono::seconds(5))); }),
            TunnelError::tlsFailed);
    }
}

TEST_F(RemoteControlTest, ARemotePeerGetsNoTunnelControlNorWritesReports)
{
    storeSecret(kSecret);
    startEngine();
    // One connection carries all the calls below, so a refused method must leave it usable for the
    // next.
    auto socket = await(TunnelSocket::connectToRemote(server(QString::fromUtf8(kSecret)), std::chrono::seconds(5)));
    for (const char* method :
        { "tunnel.stop", "tunnel.start", "tunnel.reload", "probe.latency", "appFilter.status", "command.triggerOOMReport" }) {
        // The methods are called by name on the socket, past the application's client classes, so
        // it is the host that has to refuse them.
        SCOPED_TRACE(method);
        try {
            await(socket->call(QString::fromUtf8(method), {}, std::chrono::seconds(5)));
            ADD_FAILURE() << "the remote peer was obeyed";
        } catch (const DomainError& error) {
            EXPECT_EQ(error.code(), TunnelError::notAllowed);
        }
    }
    // command.triggerOOMReport was among the refused calls; the error alone would not show that
    // nothing had been written before it was sent.
    EXPECT_TRUE(QDir(ReportArchive::reportDirectory(ReportType::oom)).isEmpty()) << "a remote peer wrote to this machine's disk";
    EXPECT_TRUE(hostAnswers());
}

// Sessions with forward secrecy and authenticated encryption only, whatever the key: with an
// RSA certificate, static RSA key exchange and CBC with SHA-1 are refused.
TEST_F(RemoteControlTest, TheListenerTakesOnlyForwardSecretSessionsWithAuthenticatedEncryption)
{
    // Has to come before startEngine(), and it has to be RSA: the TLS 1.2 suites in the table
    // authenticate with an RSA key. With the elliptic-curve certificate from SetUp() they would
    // find no common suite, and even the rows to be accepted would fail.
    useKeyType(KeyType::rsa);
    storeSecret(kSecret);
    startEngine();
    const struct {
        const char* name;
        QSsl::SslProtocol protocol;
        const char* cipher; // empty: the client's defaults
        bool accepted;
    } cases[] = {
        { "static RSA key exchange", QSsl::TlsV1_2, "AES128-GCM-SHA256", false },
        { "ECDHE with CBC and SHA-1", QSsl::TlsV1_2, "ECDHE-RSA-AES128-SHA", false },
        { "ECDHE with AES-GCM", QSsl::TlsV1_2, "ECDHE-RSA-AES128-GCM-SHA256", true },
        { "ECDHE with ChaCha20-Poly1305", QSsl::TlsV1_2, "ECDHE-RSA-CHACHA20-POLY1305", true },
        { "TLS 1.3", QSsl::TlsV1_3, "", true },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // This plain socket does not know the throwaway CA. Without verification, the outcome
        // depends on protocol and cipher alone.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        configuration.setProtocol(entry.protocol);
        if (*entry.cipher != '\0') {
            const QSslCipher cipher(QString::fromLatin1(entry.cipher));
            ASSERT_FALSE(cipher.isNull()) << "this TLS library does not offer the cipher to test";
            // Offering a single suite leaves the listener no other choice: it takes this one or
            // ends the handshake. The TLS 1.3 row has an empty name and keeps the client's
            // defaults.
            configuration.setCiphers({ cipher });
        }
        QSslSocket client;
        client.setSslConfiguration(configuration);
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
        // A refusal shows as a socket back in the unconnected state. A handshake that merely hangs
        // fails here after five seconds and does not pass as a refusal.
        EXPECT_TRUE(waitUntil([&] { return client.isEncrypted() || client.state() == QAbstractSocket::UnconnectedState; }, std::chrono::seconds(5)));
        EXPECT_EQ(client.isEncrypted(), entry.accepted);
    }
    EXPECT_TRUE(hostAnswers());
}

TEST_F(RemoteControlTest, AWeakSecretIsRefusedAndAGeneratedOneLetsAClientIn)
{
    // Length alone does not decide: "fifteen-letters" has 15 characters, but the repeated letter
    // is longer and still refused, as is the last one, 16 characters made of just four different
    // ones.
    for (const char* weak : { "a", "", "fifteen-letters", "aaaaaaaaaaaaaaaaaaaaaaaa", "abababab12121212" }) {
        SCOPED_TRACE(weak);
        EXPECT_FALSE(RemoteControlHostTest::storeSecret(weak));
    }
    // The exit status said no five times; this shows that no refused secret reached the store
    // either.
    EXPECT_EQ(SecretStore::shared().read(RemoteControlSettings::secretService(), RemoteControlSettings::secretAccount()).status,
        SecretStore::Status::notFound);

    QProcess generator;
    // The option both stores the secret and prints it: nothing else stores one before
    // startEngine(), and the client below gets in with what was printed. trimmed() takes off the
    // line end of the output.
    generator.start(kelvra::test::kelvraSystemProgram(), { QStringLiteral("--generate-remote-control-secret") });
    ASSERT_TRUE(generator.waitForFinished(30000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    const QByteArray generated = generator.readAllStandardOutput().trimmed();
    EXPECT_FALSE(RemoteControlSecret::weakness(generated).has_value()) << generated.toStdString();
    startEngine();
    EXPECT_NO_THROW(await(TunnelSocket::connectToRemote(server(QString::fromUtf8(generated)), std::chrono::seconds(5))));
}

TEST_F(RemoteControlTest, ASecretStoredBeforeTheStrengthRuleThatFailsItKeepsTheListenerOff)
{
    const QByteArray weak = "fifteen-letters";
    {
        // As an older kelvra-system stored it, without the rule.
        const RealKeyringLock keyring;
        // Writes to the store directly, because kelvra-system's own option would refuse this
        // secret. The block lets go of the keyring lock before storeSecret() takes it again
        // further down.
        ASSERT_EQ(SecretStore::shared().write(RemoteControlSettings::secretService(), RemoteControlSettings::secretAccount(), weak),
            SecretStore::Status::ok);
    }
    EXPECT_TRUE(RemoteControlSecret::storedSecretIsWeak(SecretStore::shared()));
    startEngine();
    try {
        await(TunnelSocket::connectToRemote(server(QString::fromUtf8(weak)), std::chrono::seconds(5)));
        ADD_FAILURE() << "the listener took a client with a weak secret";
    } catch (const TunnelError& error) {
        // The client sends exactly the stored secret, so a listener that ran would have let it in
        // or reported authenticationFailed; notRunning shows that the port was not opened.
        EXPECT_EQ(error.code(), TunnelError::notRunning) << error.description().toStdString();
    }
    // Just remote control stays off; the engine itself runs and answers on this device.
    EXPECT_TRUE(hostAnswers());
    storeSecret(kSecret);
    EXPECT_FALSE(RemoteControlSecret::storedSecretIsWeak(SecretStore::shared()));
}

// SSH sessions that a remote controller starts run with "none" only: this machine's agent
// is not lent to it, so agent forwarding is refused before anything is looked up.
TEST_F(RemoteControlTest, ARemotePeerMayNotForwardThisMachinesAgent)
{
    // The call needs a handler, but the session is to be refused before it starts, so the
    // callbacks do nothing.
    struct Ignored : ZovavuTailscaleSSHHandler {
        void onReady() override { }
        void onOutput(const QByteArray&) override { }
        void onAuthBanner(const std::optional<QString>&) override { }
        void onExit(qint32, const std::optional<QString>&, const std::optional<QString>&) override { }
        void onError(const std::optional<QString>&) override { }
    };
    storeSecret(kSecret);
    startEngine();
    CommandTarget target;
    target.setRemoteServer(server(QString::fromUtf8(kSecret)));
    ZovavuTailscaleSSHOptions options;
    options.endpointTag = QStringLiteral("ts-ep");
    options.peerAddress = QStringLiteral("100.64.0.3");
    options.username = QStringLiteral("root");
    options.terminalType = QStringLiteral("xterm-256color");
    options.hostKeys = { QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGz3bHk0YW5kb21rZXlmb3J0ZXN0c29ubHkxMjM0NTY3OA") };
    // The option this test is about; the others make up an otherwise complete request.
    options.forwardAgent = true;
    try {
        await(target.standaloneClient()->startTailscaleSSHSession(options, std::make_shared<Ignored>()));
        ADD_FAILURE() << "the remote peer was lent the agent";
    } catch (const DomainError& error) {
        // The text is checked because the request could fail for other reasons, such as an
        // endpoint that does not exist. The words "remote controller" tie the refusal to who is
        // asking.
        EXPECT_TRUE(error.description().contains(QStringLiteral("remote controller"))) << error.description().toStdString();
    }
    EXPECT_TRUE(hostAnswers());
}

// Collects a network-quality test's reports (delivered on the main thread).
struct QualityReports : ZovavuNetworkQualityTestHandler {
    int progress = 0;
    // The outer optional tells whether onError() was called, the inner one holds the message,
    // which may be missing. onError() without a message therefore still ends a wait for `error`,
    // and the test checks the message on its own.
    std::optional<std::optional<QString>> error;
    bool result = false;
    void onProgress(const ZovavuNetworkQualityProgress&) override { ++progress; }
    void onResult(const ZovavuNetworkQualityResult&) override { result = true; }
    void onError(const std::optional<QString>& message) override { error = message; }
};

TEST_F(RemoteControlTest, TheEngineSideTestsAndThePagesOwnClientsReachTheControlledEngine)
{
    storeSecret(kSecret);
    startEngine();
    CommandTarget target;
    // Made before the target names a server, and `local` without any target; the checks at the end
    // compare these two with a client made later.
    CommandClient earlier({ CommandClient::ConnectionType::outbounds }, 300, &target);
    CommandClient local({ CommandClient::ConnectionType::outbounds }, 300);

    // A test started while a remote engine is controlled goes through its TLS channel: a
    // wrong secret is refused there, although this device's host would have run it.
    target.setRemoteServer(server(QStringLiteral("guess")));
    auto reports = std::make_shared<QualityReports>();
    try {
        // Nothing needs to answer at this URL, since the secret is refused before the test could
        // fetch it.
        await(target.standaloneClient()->startNetworkQualityTest(QStringLiteral("http://127.0.0.1:9/config"), QString(), false, 30,
            false, reports));
        ADD_FAILURE() << "the test ran without the remote engine's secret";
    } catch (const TunnelError& error) {
        EXPECT_EQ(error.code(), TunnelError::authenticationFailed);
    }

    // With the right secret the host answers and its reports come back over TLS.
    const RemoteServer remote = server(QString::fromUtf8(kSecret));
    target.setRemoteServer(remote);
    try {
        await(target.standaloneClient()->startNetworkQualityTest(QStringLiteral("http://127.0.0.1:9/config"), QStringLiteral("nowhere"),
            false, 30, false, reports));
        ADD_FAILURE() << "an unknown outbound was accepted";
    } catch (const DomainError& error) {
        // The error names the outbound that was asked for, so the request got past the secret and
        // was read by the engine.
        EXPECT_TRUE(error.description().contains(QStringLiteral("nowhere"))) << error.description().toStdString();
    }
    // "direct" exists, so the start succeeds. The configuration is then fetched from a closed
    // port, which makes the test fail without reaching any outside network.
    const auto session = await(target.standaloneClient()->startNetworkQualityTest(
        QStringLiteral("http://127.0.0.1:%1/config").arg(closedPort()), QStringLiteral("direct"), false, 30, false, reports));
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->socket()->isRemote());
    // The failure comes after the start has returned, through the handler on the main thread,
    // hence the wait.
    ASSERT_TRUE(waitUntil([&] { return reports->error.has_value(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(reports->error->has_value()) << "the host says why the configuration could not be fetched";
    session->close();

    // The outbound lists of clients made with the target follow the engine it names, also
    // for a client made before it was chosen; one without a target stays on this device.
    CommandClient later({ CommandClient::ConnectionType::outbounds }, 300, &target);
    EXPECT_EQ(later.remoteServer(), std::optional<RemoteServer>(remote));
    // No client is connected yet: remoteServer() follows the target's present choice and not the
    // one at construction, when `earlier` had no server to name.
    EXPECT_EQ(earlier.remoteServer(), std::optional<RemoteServer>(remote));
    EXPECT_FALSE(local.remoteServer().has_value());
    later.connect();
    ASSERT_TRUE(waitUntil([&] { return later.outbounds().size() == 5; }));
    EXPECT_EQ(later.outbounds().first().tag, QStringLiteral("proxy"));
    // Clearing the server while `later` is connected has to move it back by itself; connect() is
    // not called again.
    target.setRemoteServer(std::nullopt);
    EXPECT_FALSE(later.remoteServer().has_value());
    EXPECT_TRUE(waitUntil([&] { return later.isConnected() && later.outbounds().size() == 5; }))
        << "a connected client reconnects to this device's engine";
}

} // namespace
} // namespace kelvra::test
