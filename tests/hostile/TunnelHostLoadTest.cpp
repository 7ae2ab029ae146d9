// The tunnel host under load and hostile peers: 64 clients subscribing to every stream and
// dropping their subscriptions again, all at once, beside peers that send a frame that is
// no JSON, a frame of another protocol version, a frame announcing a length past the limit,
// half a frame before closing, and one that sends requests but never reads the answers.
// Throughout, a separate client is answered within two seconds every time; the host's
// memory stays bounded (the peer that never reads is dropped), and its file descriptors
// return to their count from before once the clients are gone. Then peers of the same user
// that would use the host up: more idle connections than its limit of open files allows,
// connections while it has no descriptor left, and a hundred that each leave the largest
// frame unfinished.

#include "Library/core/CancellableSleep.h"
#include "Library/tunnel/ExtensionChannel.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelSocket.h"
#include "Library/tunnel/TunnelStatus.h"
#include "tests/hostile/HostProcessFigures.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <fcntl.h>
#include <thread>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

constexpr int kClients = 64;
constexpr auto kLoadTime = 10s;

QByteArray frame(const QByteArray& body, quint32 announced)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(announced, bytes.data());
    return bytes + body;
}

QByteArray frame(const QJsonObject& message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    return frame(body, quint32(body.size()));
}

// A peer on a bare socket: it writes what the test says and reads only when asked to.
class RawPeer {
public:
    explicit RawPeer(int receiveBuffer = 0)
    {
        // Connected blocking (a full listen queue makes a non-blocking connect fail at once
        // while 64 clients arrive), but not for long, used without blocking.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        }
        const timeval limit { 2, 0 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(TunnelProtocol::socketPath());
        std::memcpy(address.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof(address.sun_path) - 1));
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~RawPeer() { close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return m_connected; }
    // Nothing waits to be sent.
    bool sentAll() const { return m_pending.isEmpty(); }
    // The host has closed the connection (looked at without reading or waiting).
    bool hungUp() const
    {
        pollfd fd { m_fd, POLLIN, 0 };
        char byte;
        return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR)) != 0 && ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

    // Sends what the kernel takes now; the rest waits for the next call, so frames stay
    // whole. `more` is queued only once everything before it has left. False once the host
    // has dropped the connection.
    bool send(const QByteArray& more)
    {
        if (m_pending.isEmpty()) {
            m_pending = more;
        }
        while (!m_pending.isEmpty()) {
            const ssize_t written = ::send(m_fd, m_pending.constData(), size_t(m_pending.size()), MSG_NOSIGNAL);
            if (written < 0) {
                return errno == EAGAIN || errno == EINTR;
            }
            m_pending.remove(0, written);
        }
        return true;
    }

    // Reads and discards until the host closes the connection (true) or `timeout` passes.
    bool closedByHost(std::chrono::milliseconds timeout)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeout.count()) {
            pollfd fd { m_fd, POLLIN, 0 };
            if (::poll(&fd, 1, 50) > 0) {
                char buffer[65536];
                const ssize_t count = ::read(m_fd, buffer, sizeof(buffer));
                if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
                    return true;
                }
            }
            QCoreApplication::processEvents();
        }
        return false;
    }

    void close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    QByteArray m_pending;
};

QJsonObject allStreams(bool on)
{
    return { { "commands", on ? QJsonArray { "status", "groups", "log", "clashMode", "connections", "outbounds" } : QJsonArray() },
        { "logMaxLines", 50 }, { "connectionStateFilter", 1 }, { "connectionSort", 0 } };
}

// One good client's life: connect, subscribe to every stream and drop them, a few rounds,
// again and again until the load time is over. Counts the calls that failed.
QCoro::Task<void> goodClient(std::chrono::steady_clock::time_point end, int* failures, int* finished)
{
    while (std::chrono::steady_clock::now() < end) {
        try {
            auto socket = co_await TunnelSocket::connectToHost(5s);
            for (int round = 0; round < 3; ++round) {
                co_await socket->call(QStringLiteral("command.subscribe"), allStreams(true), 5s);
                co_await sleepFor(50ms);
                co_await socket->call(QStringLiteral("command.subscribe"), allStreams(false), 5s);
                co_await socket->call(QStringLiteral("tunnel.status"), {}, 5s);
            }
        } catch (const std::exception&) {
            ++*failures;
        }
    }
    ++*finished;
}

class TunnelHostLoad : public TunnelTest {
protected:
    void SetUp() override
    {
        TunnelTest::SetUp();
        limitSanitizerQuarantineOfChildren();
        m_listener = listener();
        selectProfile(loopbackConfiguration(m_listener->serverPort(), closedPort()));
        ExtensionProfile* profile = await(ExtensionProfile::connect({}));
        ASSERT_EQ(profile->status(), TunnelStatus::connected);
        m_host = pid_t(await(ExtensionChannel::request(QStringLiteral("tunnel.status"))).value(QLatin1String("pid")).toInteger());
        ASSERT_GT(m_host, 0);
    }

    std::unique_ptr<QTcpServer> m_listener;
    pid_t m_host = 0;
};

TEST_F(TunnelHostLoad, OutlivesBadAndManyPeersWithBoundedMemoryAndDescriptors)
{
    // Settled: the engine's own threads and sockets are up before the counts are taken.
    std::this_thread::sleep_for(500ms);
    const int descriptorsBefore = descriptorCount(m_host);
    const qint64 memoryBefore = residentKiB(m_host);
    ASSERT_GT(descriptorsBefore, 0);

    // Peers that break the protocol are dropped; the host goes on.
    const QByteArray requestFrame = frame(TunnelProtocol::request(1, QStringLiteral("tunnel.status"), {}));
    const struct {
        const char* name;
        QByteArray bytes;
        bool closeAfter;
    } broken[] = {
        { "a frame that is no JSON", frame("not json!!", 10), false },
        { "a frame of another version", frame(QJsonObject { { "version", 9 }, { "id", 1 }, { "method", "tunnel.status" } }), false },
        { "a length past the limit", frame(QByteArray(), 0xFFFFFFFF), false },
        { "a zero length", frame(QByteArray(), 0), false },
        { "the largest length, then half of it", frame(QByteArray(TunnelProtocol::kMaxFrameBytes / 2, 'x'), TunnelProtocol::kMaxFrameBytes), true },
        { "half a frame", requestFrame.left(requestFrame.size() / 2), true },
    };
    for (const auto& peer : broken) {
        SCOPED_TRACE(peer.name);
        RawPeer raw;
        ASSERT_TRUE(raw.connected());
        raw.send(peer.bytes);
        if (peer.closeAfter) {
            raw.close();
        } else {
            EXPECT_TRUE(raw.closedByHost(3s)) << "the host kept a peer that broke the protocol";
        }
        EXPECT_EQ(::kill(m_host, 0), 0) << "the host ended";
    }

    const auto end = std::chrono::steady_clock::now() + kLoadTime;
    int failures = 0;
    int finished = 0;
    std::vector<QCoro::Task<void>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(goodClient(end, &failures, &finished));
    }

    // Beside them: one that asks and never reads, and a watcher that must be answered.
    RawPeer silent(4096);
    ASSERT_TRUE(silent.connected());
    QByteArray burst;
    for (int i = 0; i < 500; ++i) {
        burst += requestFrame;
    }
    bool silentDropped = false;
    int unanswered = 0;
    qint64 memoryPeak = memoryBefore;
    QTimer pressure;
    QObject::connect(&pressure, &QTimer::timeout, [&] {
        silentDropped |= !silent.send(burst);
        memoryPeak = std::max(memoryPeak, residentKiB(m_host));
    });
    pressure.start(2);
    bool watching = true;
    bool watched = false;
    const auto watch = [&]() -> QCoro::Task<void> {
        while (watching) {
            try {
                co_await ExtensionChannel::request(QStringLiteral("tunnel.status"), {}, 2s);
            } catch (const std::exception&) {
                ++unanswered;
            }
            co_await sleepFor(250ms);
        }
        watched = true;
    };
    auto watcher = watch();

    EXPECT_TRUE(waitUntil([&] { return finished == kClients; }, kLoadTime + 10s));
    watching = false;
    pressure.stop();
    EXPECT_TRUE(waitUntil([&] { return watched; }));
    EXPECT_EQ(failures, 0) << "good clients' calls failed under load";
    EXPECT_EQ(unanswered, 0) << "the host did not answer within two seconds";
    EXPECT_TRUE(silentDropped) << "a peer that never reads was kept";
    EXPECT_LT(memoryPeak - memoryBefore, 64 * 1024) << "the host's memory grew from " << memoryBefore << " KiB to " << memoryPeak << " KiB";
    silent.close();
    ASSERT_TRUE(waitUntilIdle());

    EXPECT_TRUE(hostAnswers());
    EXPECT_TRUE(waitUntil([&] { return descriptorCount(m_host) <= descriptorsBefore; }))
        << "descriptors before " << descriptorsBefore << ", after " << descriptorCount(m_host);
}

TEST_F(TunnelHostLoad, MoreIdleConnectionsThanTheLimitOfOpenFilesLeaveTheHostServing)
{
    // As on a machine whose usual limit is 1,024 open files; this test needs more itself.
    constexpr int kIdle = 1100;
    if (raiseOwnDescriptorLimit(kIdle + 256) < kIdle + 256) {
        GTEST_SKIP() << "this process may not open " << kIdle << " connections";
    }
    ASSERT_TRUE(setDescriptorLimit(m_host, 1024));
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<RawPeer>());
    }
    EXPECT_TRUE(hostAnswers()) << "the host no longer answers beside " << kIdle << " idle connections";
    EXPECT_TRUE(QFile::exists(TunnelProtocol::socketPath()));
    EXPECT_EQ(::kill(m_host, 0), 0) << "the host ended";
    EXPECT_LE(descriptorCount(m_host), 1024);
}

TEST_F(TunnelHostLoad, ConnectionsWhileNoDescriptorIsLeftWaitUntilThereAreSome)
{
    DescriptorSqueeze squeeze(m_host);
    ASSERT_TRUE(squeeze.applied());
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < squeeze.gaps() + 8; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
    }
    EXPECT_TRUE(waitUntil([&] { return squeeze.full(); })) << descriptorCount(m_host) << " descriptors";
    EXPECT_TRUE(QFile::exists(TunnelProtocol::socketPath())) << "the host gave up its socket";
    squeeze.restore();
    peers.clear();
    EXPECT_TRUE(hostAnswers()) << "the host does not take connections again";
    EXPECT_EQ(::kill(m_host, 0), 0) << "the host ended";
}

TEST_F(TunnelHostLoad, AHundredPeersLeavingTheLargestFrameUnfinishedHoldBoundedMemory)
{
    constexpr int kPeers = 100;
    const qint64 memoryBefore = residentKiB(m_host);
    const QByteArray body(TunnelProtocol::kMaxFrameBytes - 1, 'x');
    const QByteArray unfinished = frame(body, TunnelProtocol::kMaxFrameBytes);
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(peers.back()->connected());
    }
    // Each sends as much as the host takes. Without a bound in all, every frame is taken
    // whole but its last byte; with one, a few are taken at a time, and one that stalls is
    // dropped after a while.
    for (auto& peer : peers) {
        peer->send(unfinished);
    }
    qint64 memoryPeak = memoryBefore;
    QTimer pressure;
    QObject::connect(&pressure, &QTimer::timeout, [&] {
        for (auto& peer : peers) {
            peer->send({});
        }
        memoryPeak = std::max(memoryPeak, residentKiB(m_host));
    });
    pressure.start(5);
    const bool settled = waitUntil(
        [&] {
            return std::all_of(peers.begin(), peers.end(), [](const auto& peer) { return peer->sentAll(); })
                || std::any_of(peers.begin(), peers.end(), [](const auto& peer) { return peer->hungUp(); });
        },
        std::chrono::seconds(40));
    EXPECT_TRUE(settled) << "every peer could still send";
    EXPECT_TRUE(hostAnswers());
    pressure.stop();
    memoryPeak = std::max(memoryPeak, residentKiB(m_host));
    std::cout << "[          ] host memory " << memoryBefore << " KiB before, at most " << memoryPeak << " KiB during\n";
    EXPECT_LT(memoryPeak - memoryBefore, 64 * 1024) << "the host's memory grew from " << memoryBefore << " KiB to " << memoryPeak << " KiB";
}

} // namespace
} // namespace kelvra::test
