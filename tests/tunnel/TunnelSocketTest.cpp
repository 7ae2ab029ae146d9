// One connection of the tunnel protocol, both ends in this process.

#include "Library/tunnel/ExtensionStreamBridge.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelReadBudget.h"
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

    // Another connection: its client end, and its host end.
    std::pair<std::unique_ptr<QLocalSocket>, QLocalSocket*> connectAgain()
    {
        auto client = std::make_unique<QLocalSocket>();
        client->connectToServer(m_server.fullServerName());
        EXPECT_TRUE(waitUntil([&] { return client->state() == QLocalSocket::ConnectedState && m_server.hasPendingConnections(); }));
        return { std::move(client), m_server.nextPendingConnection() };
    }

    QLocalServer m_server;
    QLocalSocket* m_client = nullptr; // adopted by the test's TunnelSocket
    QLocalSocket* m_host = nullptr;
};

QByteArray requestFrame(const QString& method, qsizetype padding)
{
    return TunnelProtocol::encodeFrame(TunnelProtocol::request(1, method, { { "padding", QString(padding, QLatin1Char('p')) } }));
}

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
    ASSERT_TRUE(waitUntilIdle());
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

// Connections that share a budget: a large frame waits while others hold the room, a small
// one never does, and a large frame that stalls is dropped and gives its room back.
TEST_F(TunnelSocketTest, LargeFramesTakeTheSharedRoomInTurnAndAStalledOneIsDropped)
{
    TunnelReadBudget budget(200 * 1024, std::chrono::milliseconds(300));
    QStringList events;
    const auto host = [&](QLocalSocket* end, const QString& name) {
        auto* socket = new TunnelSocket(end, &budget, &budget);
        QObject::connect(socket, &TunnelSocket::requestReceived, [&events, name](qint64, const QString& method) { events.append(name + QLatin1Char(' ') + method); });
        QObject::connect(socket, &TunnelSocket::closed, [&events, name] { events.append(name + QStringLiteral(" closed")); });
    };
    delete m_client;
    auto [stalling, stallingEnd] = connectAgain();
    auto [waiting, waitingEnd] = connectAgain();
    auto [small, smallEnd] = connectAgain();
    host(stallingEnd, QStringLiteral("stalling"));
    host(waitingEnd, QStringLiteral("waiting"));
    host(smallEnd, QStringLiteral("small"));

    const QByteArray stalled = requestFrame(QStringLiteral("large"), 150 * 1024);
    stalling->write(stalled.left(stalled.size() - 10));
    ASSERT_TRUE(waitUntil([&] { return budget.reserved() == stalled.size(); }));
    waiting->write(requestFrame(QStringLiteral("large"), 150 * 1024));
    small->write(requestFrame(QStringLiteral("small"), 100));

    ASSERT_TRUE(waitUntil([&] { return events.size() == 3; })) << events.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(events, (QStringList { QStringLiteral("small small"), QStringLiteral("stalling closed"), QStringLiteral("waiting large") }));
    EXPECT_EQ(budget.reserved(), 0);
}

} // namespace
} // namespace kelvra::test
