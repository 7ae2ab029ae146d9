// SSH sessions that kelvra-system runs, end to end: a throwaway sshd on loopback, the fake
// tailscaled listing build-server at 127.0.0.1 with sshd's host key, and the real host
// started by the tunnel control, reached through the client the SSH windows use.

#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TailscaleSSHCodec.h"
#include "Library/tunnel/CommandTarget.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "tests/support/TestSupport.h"
#include "standins/ThrowawaySshd.h"
#include "tests/tailscale/TailscaleSSHFixture.h"
#include "tests/tailscale/TailscaleTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// What one session reported, in order.
struct RecordingHandler : ZovavuTailscaleSSHHandler {
    void onReady() override { ready = true; }
    void onOutput(const QByteArray& bytes) override
    {
        output.append(bytes);
        largestChunk = std::max(largestChunk, bytes.size());
    }
    void onAuthBanner(const std::optional<QString>& banner) override { banners.append(banner.value_or(QString())); }
    void onExit(qint32 code, const std::optional<QString>& signal, const std::optional<QString>& message) override
    {
        exitCode = code;
        exitSignal = signal;
        exitMessage = message;
    }
    void onError(const std::optional<QString>& message) override { error = message.value_or(QStringLiteral("<none>")); }

    bool ended() const { return exitCode || error; }

    bool ready = false;
    QByteArray output;
    qsizetype largestChunk = 0;
    QStringList banners;
    std::optional<qint32> exitCode;
    std::optional<QString> exitSignal;
    std::optional<QString> exitMessage;
    std::optional<QString> error;
};

// The shared setting of sshd, the fake daemon and kelvra-system, with the session calls of
// these tests.
class SSHFixture : public TailscaleSSHFixture {
public:
    using TailscaleSSHFixture::TailscaleSSHFixture;

    // Starts a session; the refusal's text when the host refused it.
    std::shared_ptr<ZovavuTailscaleSSHSession> start(const ZovavuTailscaleSSHOptions& options, std::shared_ptr<RecordingHandler> handler,
        QString* refusal = nullptr)
    {
        client = CommandTarget::localClient();
        try {
            return await(client->startTailscaleSSHSession(options, handler));
        } catch (const std::exception& error) {
            if (refusal) {
                *refusal = QString::fromUtf8(error.what());
            }
            return nullptr;
        }
    }

    // Starts a session and waits until its shell runs; null when it does not.
    std::shared_ptr<ZovavuTailscaleSSHSession> openShell(const ZovavuTailscaleSSHOptions& options, std::shared_ptr<RecordingHandler> handler)
    {
        auto session = start(options, handler);
        if (!session || !waitUntil([&] { return handler->ready || handler->ended(); }, kHostWait) || !handler->ready) {
            return nullptr;
        }
        return session;
    }

    // Sends `command` and waits until the output holds `expected` after it.
    static bool run(ZovavuTailscaleSSHSession& session, RecordingHandler& handler, const QByteArray& command, const QByteArray& expected)
    {
        const qsizetype from = handler.output.size();
        session.sendInput(command);
        return waitUntil([&] { return handler.output.indexOf(expected, from) >= 0; }, kHostWait);
    }

    std::shared_ptr<ZovavuStandaloneCommandClient> client;
};

#define SKIP_WITHOUT_SSHD()                                                                                                                \
    do {                                                                                                                                   \
        if (const auto missing = ThrowawaySshd::missingTools()) {                                                                          \
            GTEST_SKIP() << missing->toStdString();                                                                                        \
        }                                                                                                                                  \
    } while (false)

} // namespace

TEST(TailscaleSSHHost, BannerReadyEchoResizeAndExitCodeWithAKeyFile)
{
    SKIP_WITHOUT_SSHD();
    SSHFixture fixture;
    ASSERT_TRUE(fixture.ready) << fixture.sshd.failure().toStdString();
    auto handler = std::make_shared<RecordingHandler>();
    const auto session = fixture.openShell(fixture.options(), handler);
    ASSERT_TRUE(session) << handler->error.value_or(QString()).toStdString();
    ASSERT_FALSE(handler->banners.isEmpty());
    EXPECT_TRUE(handler->banners.last().contains(ThrowawaySshd::bannerURL())) << handler->banners.last().toStdString();

    // The quotes keep the typed line from matching the answer.
    EXPECT_TRUE(SSHFixture::run(*session, *handler, "echo hel''lo\r", "hello\r\n")) << handler->output.toStdString();
    // The pseudo-terminal starts at the options' size; a resize reaches it before a command
    // typed right after it, each time.
    EXPECT_TRUE(SSHFixture::run(*session, *handler, "stty size\r", "24 80\r\n")) << handler->output.toStdString();
    for (int round = 0; round < 10; ++round) {
        const qint32 columns = 100 + round, rows = 30 + round;
        session->sendResize(columns, rows, columns * 10, rows * 20);
        EXPECT_TRUE(SSHFixture::run(*session, *handler, "stty size\r", QByteArray::number(rows) + ' ' + QByteArray::number(columns) + "\r\n"))
            << handler->output.right(200).toStdString();
    }

    // Much output arrives whole, in chunks of at most 64 KiB, however fast the shell writes.
    EXPECT_TRUE(SSHFixture::run(*session, *handler, "seq 1 400000 | tail -c 3000000; echo seq-$((1+1))\r", "seq-2")) << handler->output.right(200).toStdString();
    EXPECT_TRUE(handler->output.contains("\r\n399999\r\n400000\r\n"));
    EXPECT_LE(handler->largestChunk, TailscaleSSHCodec::kMaxOutputChunk);

    session->sendInput("exit 3\r");
    ASSERT_TRUE(waitUntil([&] { return handler->ended(); }, kHostWait)) << handler->output.toStdString();
    EXPECT_EQ(handler->exitCode, 3) << handler->error.value_or(QString()).toStdString();
    EXPECT_FALSE(handler->exitSignal.has_value());
    EXPECT_FALSE(handler->error.has_value());
    EXPECT_TRUE(fixture.sshd.waitForLog(QStringLiteral("Accepted publickey for ")));
}

TEST(TailscaleSSHHost, AWrongHostKeyFailsNamingTheAddressBeforeAnyAuthentication)
{
    SKIP_WITHOUT_SSHD();
    SSHFixture fixture;
    ASSERT_TRUE(fixture.ready) << fixture.sshd.failure().toStdString();
    ZovavuTailscaleSSHOptions options = fixture.options();
    // A key of the right type that is not the server's: the user key's public half.
    QFile publicKey(fixture.sshd.userPublicKeyPath());
    ASSERT_TRUE(publicKey.open(QIODevice::ReadOnly));
    options.hostKeys = { QString::fromUtf8(publicKey.readAll()).trimmed() };
    auto handler = std::make_shared<RecordingHandler>();
    const auto session = fixture.start(options, handler);
    ASSERT_TRUE(session);

    ASSERT_TRUE(waitUntil([&] { return handler->ended(); }, kHostWait));
    ASSERT_TRUE(handler->error.has_value());
    EXPECT_TRUE(handler->error->contains(QStringLiteral("127.0.0.1"))) << handler->error->toStdString();
    EXPECT_FALSE(handler->ready);
    // sshd saw the connection end before it got any authentication request.
    ASSERT_TRUE(fixture.sshd.waitForLog(QStringLiteral("[preauth]"))) << fixture.sshd.log().toStdString();
    const QString log = fixture.sshd.log();
    for (const char* authentication : { "Accepted ", "Failed ", "Postponed ", "userauth", "for invalid user" }) {
        EXPECT_FALSE(log.contains(QLatin1String(authentication))) << authentication << "\n" << log.toStdString();
    }
}

TEST(TailscaleSSHHost, OptionsThatAreNotSafeOrNotOfTheTailnetAreRefusedWithoutAConnection)
{
    SKIP_WITHOUT_SSHD();
    SSHFixture fixture;
    ASSERT_TRUE(fixture.ready) << fixture.sshd.failure().toStdString();
    struct Case {
        const char* name;
        std::function<void(ZovavuTailscaleSSHOptions&)> change;
        const char* refusalHolds;
    };
    const std::vector<Case> cases {
        { "peer not in the status", [](auto& o) { o.peerAddress = QStringLiteral("100.64.0.99"); }, "100.64.0.99" },
        { "not an address", [](auto& o) { o.peerAddress = QStringLiteral("build-server"); }, "build-server" },
        { "endpoint not served", [](auto& o) { o.endpointTag = QStringLiteral("ts-second"); }, "not served" },
        { "option as user name", [](auto& o) { o.username = QStringLiteral("-oProxyCommand=x"); }, "user name" },
        { "control character in user name", [](auto& o) { o.username = QStringLiteral("root\nx"); }, "user name" },
        { "empty terminal type", [](auto& o) { o.terminalType.clear(); }, "terminal type" },
        { "escape in terminal type", [](auto& o) { o.terminalType = QStringLiteral("xterm\x1b"); }, "terminal type" },
        { "no columns", [](auto& o) { o.columns = 0; }, "size" },
        { "no host keys", [](auto& o) { o.hostKeys.clear(); }, "127.0.0.1" },
        { "unusable host key", [](auto& o) { o.hostKeys = { QStringLiteral("ssh-nonsense AAAA") }; }, "127.0.0.1" },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ZovavuTailscaleSSHOptions options = fixture.options();
        item.change(options);
        QString refusal;
        EXPECT_FALSE(fixture.start(options, std::make_shared<RecordingHandler>(), &refusal));
        EXPECT_TRUE(refusal.contains(QLatin1String(item.refusalHolds))) << refusal.toStdString();
    }
    EXPECT_FALSE(fixture.sshd.log().contains(QStringLiteral("Connection from"))) << fixture.sshd.log().toStdString();
}

TEST(TailscaleSSHHost, TheAgentIsForwardedOnlyWhenAskedAndClosingEndsTheSession)
{
    SKIP_WITHOUT_SSHD();
    SSHFixture fixture(TailscaleSSHFixture::UserKey::agent);
    ASSERT_TRUE(fixture.ready) << fixture.sshd.failure().toStdString();
    const auto open = [&](bool forwardAgent, std::shared_ptr<RecordingHandler> handler) {
        ZovavuTailscaleSSHOptions options = fixture.options();
        options.forwardAgent = forwardAgent;
        return fixture.openShell(options, handler);
    };

    auto forwarded = std::make_shared<RecordingHandler>();
    const auto withAgent = open(true, forwarded);
    ASSERT_TRUE(withAgent) << forwarded->error.value_or(QString()).toStdString();
    EXPECT_TRUE(SSHFixture::run(*withAgent, *forwarded, "ssh-add -l; echo listed-$?\r", "listed-0")) << forwarded->output.toStdString();
    EXPECT_TRUE(forwarded->output.contains("throwaway-user")) << forwarded->output.toStdString();

    auto plain = std::make_shared<RecordingHandler>();
    const auto withoutAgent = open(false, plain);
    ASSERT_TRUE(withoutAgent) << plain->error.value_or(QString()).toStdString();
    EXPECT_TRUE(SSHFixture::run(*withoutAgent, *plain, "ssh-add -l; echo listed-$?\r", "listed-2")) << plain->output.toStdString();
    EXPECT_FALSE(plain->output.contains("throwaway-user"));

    // Closing a session ends it on the server; the other one runs on.
    const qsizetype disconnectsBefore = fixture.sshd.log().count(QStringLiteral("Close session: user"));
    withoutAgent->close();
    EXPECT_TRUE(waitUntil([&] { return fixture.sshd.log().count(QStringLiteral("Close session: user")) > disconnectsBefore; }, kHostWait))
        << fixture.sshd.log().toStdString();
    EXPECT_FALSE(plain->ended());
    EXPECT_TRUE(SSHFixture::run(*withAgent, *forwarded, "echo still-$((6*7))\r", "still-42"));
}

TEST(TailscaleSSHHost, StoppingTheHostEndsItsSessions)
{
    SKIP_WITHOUT_SSHD();
    SSHFixture fixture;
    ASSERT_TRUE(fixture.ready) << fixture.sshd.failure().toStdString();
    auto handler = std::make_shared<RecordingHandler>();
    const auto session = fixture.openShell(fixture.options(), handler);
    ASSERT_TRUE(session) << handler->error.value_or(QString()).toStdString();
    ASSERT_TRUE(fixture.sshd.waitForLog(QStringLiteral("Starting session: shell")));

    await(ExtensionProfile::stopAll());
    // The host's end closes the session's connection (the client reports no text) and its
    // thread ends the SSH connection.
    ASSERT_TRUE(waitUntil([&] { return handler->ended(); }, kHostWait));
    EXPECT_EQ(handler->error, QStringLiteral("<none>"));
    EXPECT_TRUE(fixture.sshd.waitForLog(QStringLiteral("Close session: user"))) << fixture.sshd.log().toStdString();
}

TEST(TailscaleSSHHost, AServerThatAdmitsNoneOfTheWaysFailsWithItsMethodsAndASignalEndsWithItsName)
{
    SKIP_WITHOUT_SSHD();
    SSHFixture fixture(TailscaleSSHFixture::UserKey::nowhere);
    ASSERT_TRUE(fixture.ready) << fixture.sshd.failure().toStdString();
    auto refused = std::make_shared<RecordingHandler>();
    const auto refusedSession = fixture.start(fixture.options(), refused);
    ASSERT_TRUE(refusedSession);
    ASSERT_TRUE(waitUntil([&] { return refused->ended(); }, kHostWait));
    ASSERT_TRUE(refused->error.has_value());
    // No password is asked for: the text names what the server offers instead.
    EXPECT_TRUE(refused->error->contains(QStringLiteral("publickey"))) << refused->error->toStdString();
    EXPECT_TRUE(refused->error->contains(QStringLiteral("127.0.0.1"))) << refused->error->toStdString();
    EXPECT_FALSE(refused->ready);

    // With the key in place, a shell killed by a signal ends with the signal's name.
    ASSERT_TRUE(fixture.sshd.installUserKey(fixture.home));
    auto killed = std::make_shared<RecordingHandler>();
    const auto session = fixture.openShell(fixture.options(), killed);
    ASSERT_TRUE(session) << killed->error.value_or(QString()).toStdString();
    session->sendInput("kill -KILL $$\r");
    ASSERT_TRUE(waitUntil([&] { return killed->ended(); }, kHostWait));
    EXPECT_EQ(killed->exitSignal, QStringLiteral("KILL")) << killed->error.value_or(QString()).toStdString();
    EXPECT_FALSE(killed->error.has_value());
}

TEST(TailscaleSSHHost, OutputWaitsWhileTheReceiverTakesNothingAndFlowsAgainAfter)
{
    SKIP_WITHOUT_SSHD();
    SSHFixture fixture;
    ASSERT_TRUE(fixture.ready) << fixture.sshd.failure().toStdString();
    auto handler = std::make_shared<RecordingHandler>();
    const auto session = fixture.openShell(fixture.options(), handler);
    ASSERT_TRUE(session) << handler->error.value_or(QString()).toStdString();

    // The remote side writes 1 MiB blocks as fast as it may and counts them in a file.
    const QString progress = fixture.sshd.directory() + QStringLiteral("/progress");
    const auto blocks = [&] {
        QFile file(progress);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    };
    // (Renamed into place, so a read never sees the file half written.)
    session->sendInput(
        QStringLiteral("i=0; while :; do head -c 1048576 /dev/zero; i=$((i+1)); echo $i > %1.new; mv -f %1.new %1; done\r").arg(progress).toUtf8());
    ASSERT_TRUE(waitUntil([&] { return blocks() > 0; }, kHostWait));

    // This process reads nothing now: the host stops reading once its share is unsent, so the
    // writer stalls on the buffers between (kernel, SSH window), a few MiB, not without end.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const qint64 stalled = blocks();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(blocks(), stalled);
    EXPECT_LT(stalled, 32) << stalled << " MiB";

    // Taking the output makes room, and the host reads on.
    EXPECT_TRUE(waitUntil([&] { return blocks() > stalled + 8; }, kHostWait)) << blocks() << " after " << stalled;
    EXPECT_FALSE(handler->ended());
    EXPECT_LE(handler->largestChunk, TailscaleSSHCodec::kMaxOutputChunk);
}

TEST(TailscaleSSHHost, AConnectionThatDropsEndsWithAnError)
{
    SKIP_WITHOUT_SSHD();
    SSHFixture fixture;
    ASSERT_TRUE(fixture.ready) << fixture.sshd.failure().toStdString();
    auto handler = std::make_shared<RecordingHandler>();
    const auto session = fixture.openShell(fixture.options(), handler);
    ASSERT_TRUE(session) << handler->error.value_or(QString()).toStdString();

    // The sshd children serving this test's connection die without a word.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(fixture.sshd.processId()));
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    const QList<QByteArray> ids = children.readAll().trimmed().split(' ');
    ASSERT_FALSE(ids.isEmpty());
    for (const QByteArray& id : ids) {
        ::kill(pid_t(id.toLongLong()), SIGKILL);
    }
    ASSERT_TRUE(waitUntil([&] { return handler->ended(); }, kHostWait));
    ASSERT_TRUE(handler->error.has_value());
    EXPECT_TRUE(handler->error->contains(QStringLiteral("127.0.0.1"))) << handler->error->toStdString();
    EXPECT_FALSE(handler->exitCode.has_value());
}
