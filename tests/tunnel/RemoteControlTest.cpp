// Remote control over TLS against the real kelvra-system: it listens on 127.0.0.1 with a
// certificate of a throwaway CA and a secret in the test session's Secret Service. The
// right secret and CA reach the engine's streams and commands; a wrong secret, an unknown
// CA or a host without secret leave the client disconnected; a remote peer gets no tunnel
// control.

#include "Library/core/DomainError.h"
#include "Library/storage/RemoteServer.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/storage/SecretStore.h"
#include "Library/tunnel/RemoteControlListener.h"
#include "Library/tunnel/RemoteControlSettings.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelSocket.h"
#include "Library/tunnel/TunnelStatus.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "Library/engine/ZovavuNetworkQualityTest.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace kelvra::test {
namespace {

const QByteArray kSecret = "demo secret with blanks ";

class RemoteControlTest : public TunnelTest {
protected:
    void SetUp() override
    {
        TunnelTest::SetUp();
        // kelvra-system reads its secret from the test session's Secret Service.
        SecretStore::useKeychainBackend();
        ASSERT_TRUE(m_files.isValid());
        ASSERT_TRUE(makeCertificates(m_files.path()));
        m_port = closedPort();
        qputenv("KELVRA_REMOTE_CONTROL_LISTEN", QStringLiteral("127.0.0.1:%1").arg(m_port).toUtf8());
        qputenv("KELVRA_REMOTE_CONTROL_CERT", (m_files.path() + QStringLiteral("/server.pem")).toUtf8());
        qputenv("KELVRA_REMOTE_CONTROL_KEY", (m_files.path() + QStringLiteral("/server.key")).toUtf8());
        qputenv("KELVRA_REMOTE_CA_FILE", (m_files.path() + QStringLiteral("/ca.pem")).toUtf8());
        m_listener = listener();
        selectProfile(loopbackConfiguration(m_listener->serverPort(), closedPort()));
    }

    void TearDown() override
    {
        CommandTarget::setRemoteServer(std::nullopt);
        TunnelTest::TearDown();
        SecretStore::shared().remove(RemoteControlSettings::secretService(), RemoteControlSettings::secretAccount());
        SecretStore::useInMemoryBackend();
        for (const char* name : { "KELVRA_REMOTE_CONTROL_LISTEN", "KELVRA_REMOTE_CONTROL_CERT", "KELVRA_REMOTE_CONTROL_KEY", "KELVRA_REMOTE_CA_FILE" }) {
            qunsetenv(name);
        }
    }

    void storeSecret(const QByteArray& secret)
    {
        ASSERT_TRUE(runToSuccess(kelvra::test::kelvraSystemProgram(), { QStringLiteral("--set-remote-control-secret") }, secret + "\n"));
    }

    void startEngine()
    {
        ExtensionProfile* profile = await(ExtensionProfile::connect({}));
        ASSERT_EQ(profile->status(), TunnelStatus::connected);
    }

    RemoteServer server(const QString& secret) const
    {
        RemoteServer remote;
        remote.id = 1;
        remote.url = RemoteServer::validateURL(QStringLiteral("127.0.0.1:%1").arg(m_port));
        remote.secret = secret;
        return remote;
    }

    QTemporaryDir m_files;
    quint16 m_port = 0;
    std::unique_ptr<QTcpServer> m_listener;
};

TEST_F(RemoteControlTest, TheRightSecretAndCAReachTheEnginesStatusModesAndStartTime)
{
    storeSecret(kSecret);
    startEngine();
    CommandClient client({ CommandClient::ConnectionType::status, CommandClient::ConnectionType::clashMode });
    client.setRemoteServer(server(QString::fromUtf8(kSecret)));
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return client.status().has_value() && !client.clashModeList().isEmpty(); }));
    EXPECT_TRUE(client.isConnected());
    EXPECT_GT(client.status()->memory, 0);

    CommandTarget::setRemoteServer(server(QString::fromUtf8(kSecret)));
    await(CommandTarget::standaloneClient()->setClashMode(QStringLiteral("Global")));
    EXPECT_TRUE(waitUntil([&] { return client.currentClashMode() == QLatin1String("Global"); }));
    const qint64 startedAt = await(CommandTarget::standaloneClient()->getStartedAt());
    EXPECT_GT(startedAt, 0);
    EXPECT_LE(startedAt, QDateTime::currentMSecsSinceEpoch());
}

TEST_F(RemoteControlTest, AWrongSecretAnUnknownCAAndAHostWithoutSecretLeaveTheClientDisconnected)
{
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
        SecretStore::shared().remove(RemoteControlSettings::secretService(), RemoteControlSettings::secretAccount());
        startEngine();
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
        CommandClient client({ CommandClient::ConnectionType::status });
        client.setRemoteServer(server(QStringLiteral("guess")));
        client.connect();
        QTest::qWait(2500);
        EXPECT_FALSE(client.isConnected());
        EXPECT_FALSE(client.status().has_value());
    }
    {
        SCOPED_TRACE("unknown CA");
        qunsetenv("KELVRA_REMOTE_CA_FILE");
        EXPECT_EQ(codeOf([&] { await(TunnelSocket::connectToRemote(server(QString::fromUtf8(kSecret)), std::chrono::seconds(5))); }),
            TunnelError::tlsFailed);
    }
}

TEST_F(RemoteControlTest, ARemotePeerGetsNoTunnelControl)
{
    storeSecret(kSecret);
    startEngine();
    auto socket = await(TunnelSocket::connectToRemote(server(QString::fromUtf8(kSecret)), std::chrono::seconds(5)));
    for (const char* method : { "tunnel.stop", "tunnel.start", "tunnel.reload", "probe.latency", "appFilter.status" }) {
        SCOPED_TRACE(method);
        try {
            await(socket->call(QString::fromUtf8(method), {}, std::chrono::seconds(5)));
            ADD_FAILURE() << "the remote peer was obeyed";
        } catch (const DomainError& error) {
            EXPECT_EQ(error.code(), TunnelError::notAllowed);
        }
    }
    EXPECT_TRUE(hostAnswers());
}

// SSH sessions that a remote controller starts run with "none" only: this machine's agent
// is not lent to it, so agent forwarding is refused before anything is looked up.
TEST_F(RemoteControlTest, ARemotePeerMayNotForwardThisMachinesAgent)
{
    struct Ignored : ZovavuTailscaleSSHHandler {
        void onReady() override { }
        void onOutput(const QByteArray&) override { }
        void onAuthBanner(const std::optional<QString>&) override { }
        void onExit(qint32, const std::optional<QString>&, const std::optional<QString>&) override { }
        void onError(const std::optional<QString>&) override { }
    };
    storeSecret(kSecret);
    startEngine();
    CommandTarget::setRemoteServer(server(QString::fromUtf8(kSecret)));
    ZovavuTailscaleSSHOptions options;
    options.endpointTag = QStringLiteral("ts-ep");
    options.peerAddress = QStringLiteral("100.64.0.3");
    options.username = QStringLiteral("root");
    options.terminalType = QStringLiteral("xterm-256color");
    options.hostKeys = { QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGz3bHk0YW5kb21rZXlmb3J0ZXN0c29ubHkxMjM0NTY3OA") };
    options.forwardAgent = true;
    try {
        await(CommandTarget::ownedStandaloneClient()->startTailscaleSSHSession(options, std::make_shared<Ignored>()));
        ADD_FAILURE() << "the remote peer was lent the agent";
    } catch (const DomainError& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("remote controller"))) << error.description().toStdString();
    }
    EXPECT_TRUE(hostAnswers());
}

// Collects a network-quality test's reports (delivered on the main thread).
struct QualityReports : ZovavuNetworkQualityTestHandler {
    int progress = 0;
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
    CommandClient earlier({ CommandClient::ConnectionType::outbounds });
    CommandClient local({ CommandClient::ConnectionType::outbounds }, 300, true);

    // A test started while a remote engine is controlled goes through its TLS channel: a
    // wrong secret is refused there, although this device's host would have run it.
    CommandTarget::setRemoteServer(server(QStringLiteral("guess")));
    auto reports = std::make_shared<QualityReports>();
    try {
        await(CommandTarget::standaloneClient()->startNetworkQualityTest(QStringLiteral("http://127.0.0.1:9/config"), QString(), false, 30,
            false, reports));
        ADD_FAILURE() << "the test ran without the remote engine's secret";
    } catch (const TunnelError& error) {
        EXPECT_EQ(error.code(), TunnelError::authenticationFailed);
    }

    // With the right secret the host answers and its reports come back over TLS.
    const RemoteServer remote = server(QString::fromUtf8(kSecret));
    CommandTarget::setRemoteServer(remote);
    try {
        await(CommandTarget::standaloneClient()->startNetworkQualityTest(QStringLiteral("http://127.0.0.1:9/config"), QStringLiteral("nowhere"),
            false, 30, false, reports));
        ADD_FAILURE() << "an unknown outbound was accepted";
    } catch (const DomainError& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("nowhere"))) << error.description().toStdString();
    }
    const auto session = await(CommandTarget::standaloneClient()->startNetworkQualityTest(
        QStringLiteral("http://127.0.0.1:%1/config").arg(closedPort()), QStringLiteral("direct"), false, 30, false, reports));
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->socket()->isRemote());
    ASSERT_TRUE(waitUntil([&] { return reports->error.has_value(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(reports->error->has_value()) << "the host says why the configuration could not be fetched";
    session->close();

    // The outbound lists of clients that are not local-only follow the controlled engine,
    // also for a client made before it was chosen; a local-only one stays on this device.
    CommandClient later({ CommandClient::ConnectionType::outbounds });
    EXPECT_EQ(later.remoteServer(), std::optional<RemoteServer>(remote));
    EXPECT_EQ(earlier.remoteServer(), std::optional<RemoteServer>(remote));
    EXPECT_FALSE(local.remoteServer().has_value());
    later.connect();
    ASSERT_TRUE(waitUntil([&] { return later.outbounds().size() == 5; }));
    EXPECT_EQ(later.outbounds().first().tag, QStringLiteral("proxy"));
    CommandTarget::setRemoteServer(std::nullopt);
    EXPECT_FALSE(later.remoteServer().has_value());
    EXPECT_TRUE(waitUntil([&] { return later.isConnected() && later.outbounds().size() == 5; }))
        << "a connected client reconnects to this device's engine";
}

} // namespace
} // namespace kelvra::test
