// The bookkeeping behind the remote-control listener's bounds: which unauthenticated peers
// make room for a new one, and how long checks of a secret wait after wrong ones.

#include "Library/tunnel/RemoteControlFailureLimit.h"
#include "Library/tunnel/RemoteControlPeers.h"

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;
using Clock = RemoteControlFailureLimit::Clock;

TEST(RemoteControlPeersTest, AFullAddressMakesRoomFromItsOwnOldestThenAFullListenerFromTheOldestOfAll)
{
    RemoteControlPeers peers;
    quint64 id = 1;
    for (int i = 0; i < RemoteControlPeers::kPerAddress; ++i) {
        EXPECT_TRUE(peers.add(id++, QStringLiteral("192.0.2.1")).isEmpty());
    }
    EXPECT_TRUE(peers.add(id++, QStringLiteral("192.0.2.2")).isEmpty());
    EXPECT_EQ(peers.add(id++, QStringLiteral("192.0.2.1")), QList<quint64>({ 1 })) << "the flooding address's oldest goes, no other";
    EXPECT_EQ(peers.count(QStringLiteral("192.0.2.1")), RemoteControlPeers::kPerAddress);
    EXPECT_EQ(peers.count(QStringLiteral("192.0.2.2")), 1);

    // Many addresses of a few peers each fill the listener: then the oldest of all goes.
    for (int i = 0; peers.count() < RemoteControlPeers::kInAll; ++i) {
        EXPECT_TRUE(peers.add(id++, QStringLiteral("198.51.100.%1").arg(i / 4)).isEmpty());
    }
    EXPECT_EQ(peers.add(id++, QStringLiteral("203.0.113.9")), QList<quint64>({ 2 }));
    EXPECT_EQ(peers.count(), RemoteControlPeers::kInAll);

    // A peer that authenticated or left frees its place; an unknown id changes nothing.
    peers.remove(3);
    peers.remove(3);
    peers.remove(999999);
    EXPECT_EQ(peers.count(), RemoteControlPeers::kInAll - 1);
    EXPECT_TRUE(peers.add(id++, QStringLiteral("203.0.113.10")).isEmpty());
}

TEST(RemoteControlPeersTest, AnIPv6NetworkOfSixtyFourBitsCountsAsOneAddress)
{
    const auto key = [](const char* text) { return RemoteControlPeers::addressKey(QHostAddress(QString::fromLatin1(text))); };
    EXPECT_EQ(key("192.0.2.7"), key("::ffff:192.0.2.7"));
    EXPECT_NE(key("192.0.2.7"), key("192.0.2.8"));
    EXPECT_EQ(key("2001:db8:1:2::1"), key("2001:db8:1:2:ffff:ffff:ffff:ffff"));
    EXPECT_NE(key("2001:db8:1:2::1"), key("2001:db8:1:3::1"));
}

TEST(RemoteControlFailureLimitTest, EachWrongSecretDoublesTheWaitOfItsAddressUpToTheCeiling)
{
    RemoteControlFailureLimit limit;
    const QString guesser = QStringLiteral("192.0.2.1");
    const QString other = QStringLiteral("192.0.2.2");
    Clock::time_point now = Clock::now();
    EXPECT_EQ(limit.allowedAt(guesser, now), now);
    const std::chrono::seconds waits[] = { 1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s };
    for (const auto wait : waits) {
        SCOPED_TRACE(wait.count());
        limit.failed(guesser, now);
        EXPECT_EQ(limit.allowedAt(guesser, now), now + wait);
        EXPECT_EQ(limit.allowedAt(other, now), now) << "another address waits for one guesser";
        now += wait;
    }
    // The right secret clears its address at once.
    limit.succeeded(guesser);
    EXPECT_EQ(limit.allowedAt(guesser, now), now);

    // Failures are forgotten after a quiet while.
    limit.failed(guesser, now);
    limit.failed(guesser, now + 1s);
    now += RemoteControlFailureLimit::kPerAddress.forgetAfter + 1s;
    EXPECT_EQ(limit.allowedAt(guesser, now), now);
    limit.failed(guesser, now);
    EXPECT_EQ(limit.allowedAt(guesser, now), now + 1s) << "a forgotten address starts again at the first delay";
}

TEST(RemoteControlFailureLimitTest, ManyGuessingAddressesTogetherSlowEveryoneDown)
{
    RemoteControlFailureLimit limit;
    const Clock::time_point now = Clock::now();
    const auto address = [](int i) { return QStringLiteral("198.51.100.%1").arg(i); };
    for (int i = 0; i < RemoteControlFailureLimit::kInAll.freeFailures; ++i) {
        limit.failed(address(i), now);
    }
    EXPECT_EQ(limit.allowedAt(QStringLiteral("203.0.113.1"), now), now) << "the free failures cost a newcomer nothing";
    limit.failed(address(100), now);
    EXPECT_EQ(limit.allowedAt(QStringLiteral("203.0.113.1"), now), now + RemoteControlFailureLimit::kInAll.firstDelay);
    EXPECT_EQ(limit.rememberedAddresses(), RemoteControlFailureLimit::kInAll.freeFailures + 1);
}

} // namespace
} // namespace kelvra::test
