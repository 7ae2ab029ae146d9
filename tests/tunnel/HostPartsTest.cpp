// The tunnel host's parts on their own: the endpoint (the user's lock, the socket and its
// watch) and what a connection runs beside its requests (the outbounds a test may leave
// through, a connection without an SSH session).

#include "Library/engine/ZovavuCommandError.h"
#include "Library/engine/ZovavuCommandServer.h"
#include "Library/engine/ZovavuTailscaleDaemon.h"
#include "Library/tunnel/TailscaleSSHCodec.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelSocket.h"
#include "Library/tunnel/host/ExtensionConnectionSessions.h"
#include "Library/tunnel/host/ExtensionEndpoint.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

// Takes an endpoint through its life: lock, listen, accept, notice a replaced socket file,
// release. A second test has a new endpoint wait for a lock that is about to be freed. The session
// tests then run a real engine without any connection, passing null in its place, to check which
// outbounds a test may use and that steering needs an SSH session.
TEST(ExtensionEndpoint, OneHostPerUserSamePeersAndTheSocketFileWatched)
{
    auto first = std::make_unique<ExtensionEndpoint>();
    ASSERT_EQ(first->takeLock(), ExtensionEndpoint::Lock::taken);
    {
        ExtensionEndpoint second;
        // The short limit keeps the test quick, as the first endpoint holds its lock throughout.
        EXPECT_EQ(second.takeLock(100ms), ExtensionEndpoint::Lock::heldByAnother);
    }
    ASSERT_TRUE(first->listen());
    EXPECT_TRUE(QFileInfo::exists(TunnelProtocol::socketPath()));

    QSignalSpy accepted(first.get(), &ExtensionEndpoint::connectionAccepted);
    std::unique_ptr<TunnelSocket> client = await(TunnelSocket::connectToHost(5s));
    ASSERT_TRUE(client);
    // The signal may already have come while the connect was awaited, and wait() sees only new
    // ones, so the count is checked first.
    ASSERT_TRUE(accepted.count() > 0 || accepted.wait(5000));
    // Accepted sockets are children of the endpoint, so they are destroyed along with it.
    EXPECT_EQ(first->findChildren<TunnelSocket*>().size(), 1);

    // Another file in its place is not ours to remove, and the watch notices it.
    QSignalSpy removed(first.get(), &ExtensionEndpoint::socketFileRemoved);
    ASSERT_TRUE(QFile::remove(TunnelProtocol::socketPath()));
    QFile foreign(TunnelProtocol::socketPath());
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.close();
    ASSERT_TRUE(removed.wait(10000));
    first->removeSocketFile();
    EXPECT_TRUE(QFileInfo::exists(TunnelProtocol::socketPath()));
    // The endpoint rightly left the foreign file alone, so the test clears it away itself.
    QFile::remove(TunnelProtocol::socketPath());

    // The lock goes with its endpoint.
    first.reset();
    ExtensionEndpoint next;
    EXPECT_EQ(next.takeLock(), ExtensionEndpoint::Lock::taken);
}

TEST(ExtensionEndpoint, ANewHostWaitsForTheLockOfAHostThatIsEnding)
{
    // The ending host: its socket is gone, its lock not yet.
    const int ending = ::open(QFile::encodeName(TunnelProtocol::lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(ending, 0);
    // A flock belongs to the open file description, so this descriptor competes with the
    // endpoint's own even within one process. LOCK_NB makes the call fail at once if something
    // else holds the lock.
    ASSERT_EQ(::flock(ending, LOCK_EX | LOCK_NB), 0);
    // Closing the only descriptor releases the lock after 300 ms, while takeLock below is already
    // waiting.
    std::thread end([ending] {
        std::this_thread::sleep_for(300ms);
        ::close(ending);
    });
    ExtensionEndpoint next;
    // An expectation rather than an assertion: returning early would destroy the thread before it
    // is joined, which terminates the process.
    EXPECT_EQ(next.takeLock(), ExtensionEndpoint::Lock::taken);
    end.join();
}

// Gives each test a running engine with one direct and one vless outbound. The sessions hold the
// daemon's address and share the engine, so they are torn down before the engine is closed.
class ConnectionSessionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_engine = ZovavuNewCommandServer(nullptr, nullptr);
        m_engine->startOrReloadService(QStringLiteral(
            R"({"outbounds":[{"type":"direct","tag":"direct"},{"type":"vless","tag":"proxy","server":"127.0.0.1","server_port":9,"uuid":"bf000d23-0752-40b4-affe-68f7707a9661"}]})"));
        m_sessions = std::make_unique<ExtensionConnectionSessions>(m_engine, &m_tailscale);
    }
    void TearDown() override
    {
        m_sessions.reset();
        m_engine->close();
    }

    std::shared_ptr<ZovavuCommandServer> m_engine;
    ZovavuTailscaleDaemon m_tailscale;
    std::unique_ptr<ExtensionConnectionSessions> m_sessions;
};

TEST_F(ConnectionSessionsTest, ATestLeavesOnlyThroughTheDefaultOrADirectOutbound)
{
    // The configuration above decides the refusals: proxy exists but is a vless outbound, so it is
    // unsupported, while nowhere names no outbound at all and is not found.
    const struct {
        const char* outbound;
        std::optional<int> refusal;
    } cases[] = {
        { "", std::nullopt },
        { "direct", std::nullopt },
        { "proxy", ZovavuCommandError::unsupported },
        { "nowhere", ZovavuCommandError::notFound },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.outbound);
        const QJsonObject params { { "outbound", QString::fromLatin1(row.outbound) }, { "server", QStringLiteral("127.0.0.1:9") } };
        // Both kinds of test must follow the same rule, so each row is started twice.
        for (const bool stun : { true, false }) {
            const auto start = [&] {
                stun ? m_sessions->startSTUNTest(nullptr, params) : m_sessions->startNetworkQualityTest(nullptr, params);
            };
            if (!row.refusal) {
                EXPECT_NO_THROW(start());
                continue;
            }
            try {
                start();
                ADD_FAILURE() << "no refusal";
            } catch (const ZovavuCommandError& error) {
                EXPECT_EQ(error.code(), *row.refusal);
            }
        }
        // Drops what the accepted starts left under the null connection before the next row
        // begins.
        m_sessions->forget(nullptr);
    }
}

TEST_F(ConnectionSessionsTest, SteeringWithoutAnSSHSessionIsRefused)
{
    for (const QString& method : { TailscaleSSHCodec::inputMethod, TailscaleSSHCodec::resizeMethod, TailscaleSSHCodec::closeMethod }) {
        SCOPED_TRACE(method.toStdString());
        try {
            // The parameters are empty, yet the error is notFound: the missing session is what
            // gets reported.
            m_sessions->steerSSHSession(nullptr, method, {});
            ADD_FAILURE() << "no refusal";
        } catch (const ZovavuCommandError& error) {
            EXPECT_EQ(error.code(), ZovavuCommandError::notFound);
        }
    }
}

} // namespace
} // namespace kelvra::test
