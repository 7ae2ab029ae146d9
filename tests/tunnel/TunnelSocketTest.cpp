// One connection of the tunnel protocol, both ends in this process.

#include "Library/tunnel/ExtensionStreamBridge.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelSocket.h"
#include "tests/support/TestSupport.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <memory>

namespace kelvra::test {
namespace {

class TunnelSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.listen(home() + QStringLiteral("/socket-test.sock")));
        m_client = new QLocalSocket();
        m_client->connectToServer(m_server.fullServerName());
        ASSERT_TRUE(waitUntil([&] { return m_client->state() == QLocalSocket::ConnectedState && m_server.hasPendingConnections(); }));
        m_host = m_server.nextPendingConnection();
    }

    QLocalServer m_server;
    QLocalSocket* m_client = nullptr; // adopted by the test's TunnelSocket
    QLocalSocket* m_host = nullptr;
};

// Owners drop their connection from its own signals (a command client told that the
// engine went away disconnects at once); the frames still in the buffer must then be left
// alone rather than read from a connection that no longer exists.
TEST_F(TunnelSocketTest, AnOwnerMayDeleteTheConnectionFromItsEventSignal)
{
    auto socket = std::make_unique<TunnelSocket>(m_client);
    QStringList received;
    QObject::connect(socket.get(), &TunnelSocket::eventReceived, [&](const QString& name, const QJsonObject&) {
        received.append(name);
        socket.reset();
    });
    m_host->write(TunnelProtocol::encodeFrame(TunnelProtocol::event(QStringLiteral("disconnected"), {}))
        + TunnelProtocol::encodeFrame(TunnelProtocol::event(QStringLiteral("status"), {})));
    m_host->flush();

    ASSERT_TRUE(waitUntil([&] { return !socket; }));
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(received, QStringList { QStringLiteral("disconnected") });
}

// The engine's reports reach the application as stream events; one too large for a frame
// is dropped and the stream goes on.
TEST_F(TunnelSocketTest, AStreamReportTooLargeForAFrameIsDroppedNotFatal)
{
    auto application = std::make_unique<TunnelSocket>(m_client);
    QStringList received;
    QObject::connect(application.get(), &TunnelSocket::eventReceived, [&](const QString& name, const QJsonObject&) { received.append(name); });
    TunnelSocket host(m_host);
    ExtensionStreamBridge bridge(&host);

    bridge.writeLogs({ ZovavuLogEntry { 4, QString(int(TunnelProtocol::kMaxFrameBytes), QLatin1Char('x')) } });
    bridge.clearLogs();

    ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList { QStringLiteral("logs.clear") });
}

} // namespace
} // namespace kelvra::test
