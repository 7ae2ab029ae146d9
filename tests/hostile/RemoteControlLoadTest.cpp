// The remote-control port of the real kelvra-system under hostile peers from other
// addresses: a burst of half-open connections, idle connections that come back whenever they
// are closed (from one address, and from five), peers that announce the largest frame before
// authenticating and send all but its last byte, a hundred wrong secrets at once, wrong
// secrets from 49 addresses that come back whenever they are answered, and connections
// while the host has no descriptor left. After (or during) each, a client with the right
// secret gets in, the host's resident memory stays within 64 MiB of what it was before, and
// the local socket still answers. Under the floods from many addresses the client checks in
// every second and must be in within two seconds each time; elsewhere how long it took is
// printed, not judged.

#include "Library/core/CancellableSleep.h"
#include "Library/tunnel/ExtensionChannel.h"
#include "Library/tunnel/RemoteControlPeers.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelSocket.h"
#include "tests/hostile/HostProcessFigures.h"
#include "tests/hostile/RemoteControlAttackers.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/RemoteControlHostTest.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

// Far beyond the two seconds a client should need: only a client kept out misses it.
constexpr auto kEntryDeadline = 15s;
// What a person who connects while the port is attacked may wait at most: the bound this
// program promises, far above the tens of milliseconds a client takes on an idle loopback.
constexpr auto kEntryBound = 2s;
constexpr qint64 kMemoryBoundKiB = 64 * 1024;

class RemoteControlLoad : public RemoteControlHostTest {
protected:
    void SetUp() override
    {
        RemoteControlHostTest::SetUp();
        limitSanitizerQuarantineOfChildren();
        ASSERT_TRUE(storeSecret(kSecret));
        startEngine();
        m_host = pid_t(await(ExtensionChannel::request(QStringLiteral("tunnel.status"))).value(QLatin1String("pid")).toInteger());
        ASSERT_GT(m_host, 0);
        ASSERT_TRUE(entersWithTheSecret()) << "the listener does not take a client before any attack";
        m_memoryBefore = residentKiB(m_host);
        QObject::connect(&m_memoryWatch, &QTimer::timeout, [this] { m_memoryPeak = std::max(m_memoryPeak, residentKiB(m_host)); });
        m_memoryPeak = m_memoryBefore;
        m_memoryWatch.start(50);
    }

    void TearDown() override
    {
        m_memoryWatch.stop();
        RemoteControlHostTest::TearDown();
    }

    // How long a client with the right secret, from 127.0.0.1, took to get in and be
    // answered; none when it was kept out.
    std::optional<qint64> entryTime()
    {
        QElapsedTimer clock;
        clock.start();
        try {
            auto socket = await(TunnelSocket::connectToRemote(server(QString::fromUtf8(kSecret)), kEntryDeadline));
            await(socket->call(QStringLiteral("command.getStartedAt"), {}, kEntryDeadline));
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the client with the right secret was kept out after " << clock.elapsed() << " ms: " << error.what();
            return std::nullopt;
        }
        std::cout << "[          ] the client with the right secret got in after " << clock.elapsed() << " ms\n";
        return clock.elapsed();
    }

    bool entersWithTheSecret() { return entryTime().has_value(); }

    // The client checks in once a second, `rounds` times, and is in within kEntryBound each.
    void checkInEverySecond(int rounds)
    {
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            const auto started = std::chrono::steady_clock::now();
            const std::optional<qint64> took = entryTime();
            EXPECT_LE(took.value_or(kEntryDeadline.count() * 1000), std::chrono::milliseconds(kEntryBound).count());
            await(sleepFor(std::max(0ms, std::chrono::ceil<std::chrono::milliseconds>(started + 1s - std::chrono::steady_clock::now()))));
        }
    }

    void expectBoundedMemoryAndALocalHost()
    {
        m_memoryPeak = std::max(m_memoryPeak, residentKiB(m_host));
        std::cout << "[          ] host memory " << m_memoryBefore << " KiB before, at most " << m_memoryPeak << " KiB during\n";
        EXPECT_LT(m_memoryPeak - m_memoryBefore, kMemoryBoundKiB)
            << "the host's memory grew from " << m_memoryBefore << " KiB to " << m_memoryPeak << " KiB";
        EXPECT_TRUE(hostAnswers()) << "the local socket no longer answers";
    }

    pid_t m_host = 0;
    qint64 m_memoryBefore = 0;
    qint64 m_memoryPeak = 0;
    QTimer m_memoryWatch;
};

QByteArray frameHead(quint32 announced)
{
    QByteArray head(4, Qt::Uninitialized);
    qToBigEndian(announced, head.data());
    return head;
}

TEST_F(RemoteControlLoad, ABurstOfHalfOpenConnectionsLeavesTheListenerAccepting)
{
    // Closed before a single TLS byte, each dies in its handshake.
    for (int i = 0; i < 30; ++i) {
        const int fd = connectFromAttacker(m_port);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    EXPECT_TRUE(entersWithTheSecret());
    expectBoundedMemoryAndALocalHost();
}

TEST_F(RemoteControlLoad, IdleConnectionsThatComeBackDoNotStarveAClient)
{
    IdlePeers idle(m_port, 60);
    ASSERT_TRUE(waitUntil([&] { return idle.opened() >= 60; }, 10s));
    for (int client = 0; client < 3; ++client) {
        SCOPED_TRACE(client);
        EXPECT_TRUE(entersWithTheSecret());
    }
    expectBoundedMemoryAndALocalHost();
}

TEST_F(RemoteControlLoad, PeersThatAnnounceTheLargestFrameBeforeAuthenticatingHoldNoMemory)
{
    // Each sends the head of a frame of the protocol's largest length, then its body in
    // pieces as the host takes them, all but the last byte; one the host closes comes back.
    const QByteArray piece(64 * 1024, 'x');
    const auto partialFrame = [&](QSslSocket* peer) {
        qint64 sent = peer->property("sent").toLongLong();
        if (sent == 0) {
            peer->write(frameHead(TunnelProtocol::kMaxFrameBytes));
        }
        const qint64 body = qint64(TunnelProtocol::kMaxFrameBytes) - 1;
        while (sent < body && peer->encryptedBytesToWrite() + peer->bytesToWrite() < 4 * piece.size()) {
            const qint64 size = std::min<qint64>(piece.size(), body - sent);
            peer->write(piece.constData(), size);
            sent += size;
        }
        peer->setProperty("sent", sent);
    };
    TlsPeers peers(m_port, 50, true, 400, partialFrame);
    // Past its bound an address's oldest peers make room, often before their handshake ends.
    ASSERT_TRUE(waitUntil([&] { return peers.encrypted() >= RemoteControlPeers::kPerAddress; }, 20s))
        << peers.encrypted() << " peers finished their handshake";
    EXPECT_TRUE(entersWithTheSecret());
    EXPECT_TRUE(entersWithTheSecret());
    expectBoundedMemoryAndALocalHost();
    peers.stop();
}

TEST_F(RemoteControlLoad, AHundredWrongSecretsAtOnceGetFewAnswersAndKeepNoClientOut)
{
    int wrongSecretAnswers = 0;
    QHash<QSslSocket*, TunnelProtocol::FrameReader> readers;
    const auto guess = [&](QSslSocket* peer) {
        if (!peer->property("asked").toBool()) {
            peer->setProperty("asked", true);
            peer->write(TunnelProtocol::encodeFrame(
                TunnelProtocol::request(1, QStringLiteral("remote.authenticate"), { { "secret", QStringLiteral("guess %1").arg(quintptr(peer)) } })));
            return;
        }
        TunnelProtocol::FrameReader& reader = readers[peer];
        reader.append(peer->readAll());
        try {
            while (const auto message = reader.next()) {
                const QJsonObject error = message->value(QLatin1String("error")).toObject();
                wrongSecretAnswers += error.value(QLatin1String("code")).toInt() == TunnelError::authenticationFailed ? 1 : 0;
            }
        } catch (const TunnelError&) {
        }
    };
    TlsPeers peers(m_port, 100, false, 100, guess);
    ASSERT_TRUE(waitUntil([&] { return peers.closed() + peers.encrypted() >= 100; }, 20s));
    EXPECT_TRUE(entersWithTheSecret());
    // Every guess ends: answered, refused unheard or closed at the time limit.
    EXPECT_TRUE(waitUntil([&] { return peers.closed() == peers.opened(); }, 30s)) << peers.closed() << " of " << peers.opened() << " closed";
    std::cout << "[          ] " << wrongSecretAnswers << " of 100 parallel wrong secrets were answered as wrong\n";
    EXPECT_LE(wrongSecretAnswers, RemoteControlPeers::kPerAddress) << "parallel connections multiply the guesses";
    EXPECT_TRUE(entersWithTheSecret());
    expectBoundedMemoryAndALocalHost();
}

TEST_F(RemoteControlLoad, IdleConnectionsFromFiveAddressesThatComeBackKeepNoClientOut)
{
    std::vector<std::unique_ptr<IdlePeers>> idle;
    for (int address = 0; address < 5; ++address) {
        idle.push_back(std::make_unique<IdlePeers>(m_port, 20, attackerAddress(address)));
    }
    ASSERT_TRUE(waitUntil([&] { return std::all_of(idle.begin(), idle.end(), [](const auto& peers) { return peers->opened() >= 20; }); }, 10s));
    checkInEverySecond(10);
    expectBoundedMemoryAndALocalHost();
}

TEST_F(RemoteControlLoad, WrongSecretsFromFortyNineAddressesThatComeBackKeepNoClientOut)
{
    // Each peer gives a wrong secret once its handshake is done, and reads what comes.
    const auto guess = [](QSslSocket* peer) {
        peer->readAll();
        if (!peer->property("asked").toBool()) {
            peer->setProperty("asked", true);
            peer->write(TunnelProtocol::encodeFrame(TunnelProtocol::request(1, QStringLiteral("remote.authenticate"),
                { { "secret", QStringLiteral("guess %1").arg(quintptr(peer)) } })));
        }
    };
    QList<QByteArray> addresses;
    for (int address = 0; address < 49; ++address) {
        addresses.append(attackerAddress(address));
    }
    {
        TlsFlood flood(m_port, addresses, 8, 120, guess);
        ASSERT_TRUE(waitUntil([&] { return flood.encrypted() >= 2 * addresses.size(); }, 30s)) << flood.encrypted() << " handshakes done";
        checkInEverySecond(10);
        expectBoundedMemoryAndALocalHost();
    }
    // The guessers gone, the first client after them waits for nobody.
    checkInEverySecond(1);
}

TEST_F(RemoteControlLoad, ConnectionsWhileNoDescriptorIsLeftOnlyPauseTheListener)
{
    DescriptorSqueeze squeeze(m_host);
    ASSERT_TRUE(squeeze.applied());
    // Each from an address of its own: none makes room for another.
    std::vector<int> connections;
    for (int i = 0; i < squeeze.gaps() + 8; ++i) {
        connections.push_back(connectFromAttacker(m_port, attackerAddress(i)));
    }
    EXPECT_TRUE(waitUntil([&] { return squeeze.full(); })) << descriptorCount(m_host) << " descriptors";
    squeeze.restore();
    for (const int fd : connections) {
        ::close(fd);
    }
    EXPECT_TRUE(entersWithTheSecret()) << "the listener does not take connections again";
    expectBoundedMemoryAndALocalHost();
}

} // namespace
} // namespace kelvra::test
