// The engine an engine window controls belongs to its environments: another environments
// in the same process keeps its own, and each client following it hears of a change once.

#include "Library/storage/RemoteServer.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/CommandTarget.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/TunnelError.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QSignalSpy>

namespace kelvra::test {
namespace {

// Checks how a chosen remote server travels from ExtensionEnvironments through its CommandTarget
// to the clients that follow that target. Each environments object has a target of its own, so a
// choice made in one must not show in another. Signal spies are attached before the choice is made
// and count how often each follower is told. The last test destroys the target while a client
// still refers to it.
class CommandTargetTest : public TunnelTest {
protected:
    // A remote server nothing answers for.
    static RemoteServer office()
    {
        RemoteServer server;
        server.id = 3;
        server.name = QStringLiteral("Office");
        // The port was found closed, so connections to it are refused. Callers keep the returned
        // server and compare against that copy, since another call may find another port.
        server.url = RemoteServer::validateURL(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
        server.secret = QStringLiteral("secret");
        return server;
    }
};

TEST_F(CommandTargetTest, ASecondEnvironmentsKeepsItsOwnEngine)
{
    ExtensionEnvironments first;
    ExtensionEnvironments second;
    // This client follows the second target explicitly, beside the client which that environments
    // object owns itself.
    CommandClient secondPage({ CommandClient::ConnectionType::connections }, 300, &second.commandTarget());
    QSignalSpy secondTold(&second.commandTarget(), &CommandTarget::remoteServerChanged);
    QSignalSpy secondPageTold(&secondPage, &CommandClient::groupsChanged);

    const RemoteServer server = office();
    first.selectRemoteServer(server);

    EXPECT_EQ(first.currentRemoteServer(), server);
    EXPECT_EQ(first.commandClient()->remoteServer(), server);
    EXPECT_FALSE(second.currentRemoteServer().has_value());
    EXPECT_FALSE(second.commandClient()->remoteServer().has_value());
    EXPECT_FALSE(secondPage.remoteServer().has_value());
    EXPECT_EQ(secondTold.count(), 0);
    EXPECT_EQ(secondPageTold.count(), 0);

    // A third one, made later, starts on this device and leaves the first one's choice alone.
    ExtensionEnvironments third;
    EXPECT_FALSE(third.currentRemoteServer().has_value());
    EXPECT_EQ(first.currentRemoteServer(), server);
    EXPECT_EQ(first.commandClient()->remoteServer(), server);
}

TEST_F(CommandTargetTest, AFollowingClientIsToldOfEachChangeOnce)
{
    ExtensionEnvironments environments;
    CommandClient page({ CommandClient::ConnectionType::groups }, 300, &environments.commandTarget());
    QSignalSpy pageTold(&page, &CommandClient::groupsChanged);
    QSignalSpy sharedTold(environments.commandClient(), &CommandClient::groupsChanged);
    QSignalSpy announced(&environments, &ExtensionEnvironments::currentRemoteServerChanged);

    const RemoteServer server = office();
    environments.selectRemoteServer(server);
    // Counted without waiting, so the followers must have been told before selectRemoteServer
    // returns.
    EXPECT_EQ(pageTold.count(), 1);
    EXPECT_EQ(sharedTold.count(), 1);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(page.remoteServer(), server);

    environments.selectRemoteServer(server);
    EXPECT_EQ(pageTold.count(), 1) << "the same server again is no change";
    EXPECT_EQ(announced.count(), 1);

    environments.selectLocalDevice();
    // Two in total: one for choosing the server and one for going back to this device. The
    // repeated choice in between added none.
    EXPECT_EQ(pageTold.count(), 2);
    EXPECT_EQ(sharedTold.count(), 2);
    EXPECT_EQ(announced.count(), 2);
    EXPECT_FALSE(page.remoteServer().has_value());
}

TEST_F(CommandTargetTest, AClientWhoseTargetIsGoneReachesNoEngine)
{
    // Held on the heap so that it can be destroyed before the client that follows it.
    auto target = std::make_unique<CommandTarget>();
    target->setRemoteServer(office());
    CommandClient page({ CommandClient::ConnectionType::groups }, 300, target.get());
    target.reset();

    // With its target gone the client does not start connecting, and it does not fall back to the
    // local engine either. Asking for a one-shot client throws instead of returning null.
    page.connect();
    EXPECT_FALSE(page.isConnecting());
    EXPECT_FALSE(page.remoteServer().has_value());
    EXPECT_THROW(page.standaloneClient(), TunnelError);
}

} // namespace
} // namespace kelvra::test
