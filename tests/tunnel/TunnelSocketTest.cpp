// One connection of the tunnel protocol, both ends in this process.

#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelSocket.h"
#include "tests/support/TestSupport.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra::test {
namespace {

// Owners drop their connection from its own signals (a command client told that the
// engine went away disconnects at once); the frames still in the buffer must then be left
// alone rather than read from a connection that no longer exists.
TEST(TunnelSocketTest, AnOwnerMayDeleteTheConnectionFromItsEventSignal)
{
    QLocalServer server;
    ASSERT_TRUE(server.listen(home() + QStringLiteral("/socket-test.sock")));
    auto* client = new QLocalSocket();
    client->connectToServer(server.fullServerName());
    ASSERT_TRUE(waitUntil([&] { return client->state() == QLocalSocket::ConnectedState && server.hasPendingConnections(); }));
    QLocalSocket* host = server.nextPendingConnection();

    auto socket = std::make_unique<TunnelSocket>(client);
    QStringList received;
    QObject::connect(socket.get(), &TunnelSocket::eventReceived, [&](const QString& name, const QJsonObject&) {
        received.append(name);
        socket.reset();
    });
    host->write(TunnelProtocol::encodeFrame(TunnelProtocol::event(QStringLiteral("disconnected"), {}))
        + TunnelProtocol::encodeFrame(TunnelProtocol::event(QStringLiteral("status"), {})));
    host->flush();

    ASSERT_TRUE(waitUntil([&] { return !socket; }));
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(received, QStringList { QStringLiteral("disconnected") });
}

} // namespace
} // namespace kelvra::test
