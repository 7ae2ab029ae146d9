// The demo's second engine announces only an engine that a remote controller can reach: with
// its port held by another program it takes a free one, and the URL it announces is where a
// controller gets in with the secret.

#include "Library/storage/RemoteServer.h"
#include "Library/tunnel/TunnelSocket.h"
#include "tests/scenarios/RemoteEngineProcess.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

const QByteArray kSecret = "secret of the demo's other machine";

TEST(DemoRemoteEngine, WithItsPortTakenItAnnouncesAFreeOneThatAControllerReaches)
{
    // Another program (another demo, or anything else) holds the port the demo asks for.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));

    RemoteEngineProcess remote(kSecret, other.serverPort());
    ASSERT_TRUE(remote.isRunning()) << remote.output().toStdString();
    RemoteServer server;
    server.url = remote.url();
    server.secret = QString::fromUtf8(kSecret);
    ASSERT_EQ(server.host(), QStringLiteral("127.0.0.1")) << remote.url().toStdString();
    EXPECT_NE(server.port(), other.serverPort());
    EXPECT_TRUE(remote.output().contains(QStringLiteral("is taken"))) << remote.output().toStdString();

    // The user who adds that URL with the secret reaches this engine, not the other program.
    const std::unique_ptr<TunnelSocket> controller = await(TunnelSocket::connectToRemote(server, 10s));
    EXPECT_TRUE(controller->isOpen());
}

} // namespace
} // namespace kelvra::test
