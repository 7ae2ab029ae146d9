// The bookkeeping behind the remote-control listener's bounds: which unauthenticated peers
// make room for a new one (those that have come least far), and how long checks of a secret
// wait after wrong ones.

#include "Library/tunnel/RemoteControlFailureLimit.h"
#include "Library/tunnel/RemoteControlPeers.h"

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;
using Clock = RemoteControlFailureLimit::Clock;

using Stage = RemoteControlPeers::Stage;

// Answers whether a peer has sent bytes that were not read yet. With "no" for any id, stage and
// age alone decide who is dropped.
const RemoteControlPeers::SentBytes kNothingUnread = [](quint64) { return false; };

// Each case fills one address to kPerAddress, moves its peers to the listed stages and adds one
// more. A single id has to come back: the peer that gives way, or the newcomer itself.
TEST(RemoteControlPeersTest, AFullAddressMakesRoomFromItsOwnLeastAdvancedThenOldest)
{
    const QString flooding = QStringLiteral("192.0.2.1");
    constexpr quint64 kNewcomer = 60;
    const struct {
        const char* name;
        // The stages of the address's peers (ids 1, 2, …); the rest stay silent.
        QList<Stage> stages;
        // Ids for which the callback answers yes when the newcomer arrives. With peer 1
        // handshaking and 2 and 3 in this list, 4 is the oldest that is merely silent, so it is
        // dropped.
        QList<quint64> unread;
        // The id that add() has to return; kNewcomer means that the address keeps its old peers
        // and turns the new one away.
        quint64 dropped;
    } cases[] = {
        { "all silent: the oldest", {}, {}, 1 },
        { "a refused one before any other", { Stage::secretGiven, Stage::silent, Stage::refused }, {}, 3 },
        { "the silent before the handshaking", { Stage::handshaking, Stage::handshaking, Stage::silent }, {}, 3 },
        { "a silent one with bytes unread counts as handshaking", { Stage::handshaking }, { 2, 3 }, 4 },
        { "a secret given is kept", QList<Stage>(RemoteControlPeers::kPerAddress, Stage::secretGiven), {}, kNewcomer },
        { "the newcomer goes when all came further", QList<Stage>(RemoteControlPeers::kPerAddress, Stage::encrypted), { kNewcomer }, kNewcomer },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        RemoteControlPeers peers;
        for (quint64 id = 1; id <= RemoteControlPeers::kPerAddress; ++id) {
            EXPECT_TRUE(peers.add(id, flooding, kNothingUnread).isEmpty());
            if (id <= quint64(entry.stages.size())) {
                // Ids start at 1 and the list at 0. In the second case id 3 is refused, so it goes
                // first although id 2 is silent and older.
                entry.stages.at(int(id - 1)) == Stage::refused ? peers.refuse(id) : peers.advance(id, entry.stages.at(int(id - 1)));
            }
        }
        EXPECT_TRUE(peers.add(50, QStringLiteral("192.0.2.2"), kNothingUnread).isEmpty()) << "another address has room of its own";
        const auto unread = [&](quint64 id) { return entry.unread.contains(id); };
        EXPECT_EQ(peers.add(kNewcomer, flooding, unread), QList<quint64> { entry.dropped });
        // One came and one went, so the address is exactly at its bound again.
        EXPECT_EQ(peers.count(flooding), RemoteControlPeers::kPerAddress);
    }
}

TEST(RemoteControlPeersTest, AnAddressWhoseBoundShrankMakesRoomDownToItAtOnce)
{
    const QString guessing = QStringLiteral("192.0.2.1");
    RemoteControlPeers peers;
    for (quint64 id = 1; id <= RemoteControlPeers::kPerAddress; ++id) {
        EXPECT_TRUE(peers.add(id, guessing, kNothingUnread).isEmpty());
    }
    peers.advance(2, Stage::secretGiven);
    // The last argument lowers the bound for this call, so several peers go at once. Peer 2 gave
    // its secret and is passed over: 1, 3 and 4 leave, the newcomer stays, and the count ends two
    // below kPerAddress.
    const QList<quint64> dropped = peers.add(20, guessing, kNothingUnread, RemoteControlPeers::kPerGuessingAddress);
    EXPECT_EQ(dropped, (QList<quint64> { 1, 3, 4 }));
    EXPECT_EQ(peers.count(guessing), RemoteControlPeers::kPerGuessingAddress);
    EXPECT_EQ(peers.stage(2), Stage::secretGiven);
}

TEST(RemoteControlPeersTest, AFullListenerMakesRoomFromTheLeastAdvancedOfAll)
{
    RemoteControlPeers peers;
    quint64 id = 1;
    // Many addresses of a few peers each, all but one with their secret given.
    for (int i = 0; peers.count() < RemoteControlPeers::kInAll; ++i, ++id) {
        // i / 4 puts four peers on an address (i 0 to 3 on the first, 4 to 7 on the next), so the
        // bound per address does not interfere before the listener as a whole is full.
        EXPECT_TRUE(peers.add(id, QStringLiteral("198.51.100.%1").arg(i / 4), kNothingUnread).isEmpty());
        if (id != 300) {
            peers.advance(id, Stage::secretGiven);
        }
    }
    // The newcomer is as silent as peer 300, but 300 is older and goes first.
    EXPECT_EQ(peers.add(id, QStringLiteral("203.0.113.9"), kNothingUnread), QList<quint64>({ 300 }));
    // Now the peers inside have all given their secret, so the next newcomer is the least advanced
    // and its own id comes back.
    peers.advance(id++, Stage::secretGiven);
    EXPECT_EQ(peers.add(id, QStringLiteral("203.0.113.9"), kNothingUnread), QList<quint64>({ id })) << "the newcomer waits its turn";
    // A refused peer ranks below a silent newcomer, so 5 makes room although it had given its
    // secret before.
    peers.refuse(5);
    EXPECT_EQ(peers.add(++id, QStringLiteral("203.0.113.9"), kNothingUnread), QList<quint64>({ 5 }));
    EXPECT_EQ(peers.count(), RemoteControlPeers::kInAll);

    // A peer that authenticated or left frees its place; an unknown id changes nothing; a
    // refused one stays refused.
    peers.remove(3);
    // Removing 3 again, or an id that was never added, must not free a second place: the count
    // falls by one.
    peers.remove(3);
    peers.remove(999999);
    EXPECT_EQ(peers.count(), RemoteControlPeers::kInAll - 1);
    EXPECT_TRUE(peers.add(++id, QStringLiteral("203.0.113.10"), kNothingUnread).isEmpty());
    peers.refuse(id);
    peers.advance(id, Stage::secretGiven);
    EXPECT_EQ(peers.stage(id), Stage::refused);
}

TEST(RemoteControlPeersTest, AnIPv6NetworkOfSixtyFourBitsCountsAsOneAddress)
{
    // An IPv4 address written in its IPv6-mapped form has to give the same key as the plain one.
    // The last pair differs in the fourth group, which still belongs to the first 64 bits.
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
    // Time is passed in by the caller, so the test moves `now` forward by hand and does not sleep.
    Clock::time_point now = Clock::now();
    EXPECT_EQ(limit.allowedAt(guesser, now), now);
    // The wait doubles from 1 s to 32 s; the next step would be 64 s, which the ceiling cuts to 60
    // s.
    const std::chrono::seconds waits[] = { 1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s };
    for (const auto wait : waits) {
        SCOPED_TRACE(wait.count());
        limit.failed(guesser, now);
        EXPECT_EQ(limit.allowedAt(guesser, now), now + wait);
        EXPECT_EQ(limit.allowedAt(other, now), now) << "another address waits for one guesser";
        // The next failure comes at the first moment a check is allowed again, so obeying the wait
        // does not reset the doubling.
        now += wait;
    }
    // The right secret clears its address at once.
    limit.succeeded(guesser);
    EXPECT_EQ(limit.allowedAt(guesser, now), now);

    // Failures are forgotten after a quiet while.
    limit.failed(guesser, now);
    limit.failed(guesser, now + 1s);
    // The second failure was at the old now + 1s, so this is exactly forgetAfter later, and the
    // edge already counts as forgotten. Were the two failures still remembered, the next would
    // cost 4 s and not 1 s.
    now += RemoteControlFailureLimit::kPerAddress.forgetAfter + 1s;
    EXPECT_EQ(limit.allowedAt(guesser, now), now);
    limit.failed(guesser, now);
    EXPECT_EQ(limit.allowedAt(guesser, now), now + 1s) << "a forgotten address starts again at the first delay";
}

TEST(RemoteControlFailureLimitTest, ManyGuessingAddressesTogetherSlowEachOtherButNeverAnAddressWithoutFailures)
{
    RemoteControlFailureLimit limit;
    const Clock::time_point now = Clock::now();
    const auto address = [](int i) { return QStringLiteral("198.51.100.%1").arg(i); };
    // One failure from each of freeFailures addresses uses up the shared allowance exactly;
    // address(0) still waits just for its own first failure.
    for (int i = 0; i < RemoteControlFailureLimit::kInAll.freeFailures; ++i) {
        limit.failed(address(i), now);
    }
    EXPECT_EQ(limit.allowedAt(address(0), now), now + RemoteControlFailureLimit::kPerAddress.firstDelay) << "the free failures add nothing";
    // Six more failures go past the allowance. address(0) did not fail again, so its longer wait
    // can come only from the shared count. The numbers from 100 on must not meet those of the loop
    // above, or the total at the end would be too small.
    for (int i = 100; i < 106; ++i) {
        limit.failed(address(i), now);
    }
    EXPECT_GT(limit.allowedAt(address(0), now), now + RemoteControlFailureLimit::kPerAddress.firstDelay)
        << "many guessers together wait longer than each alone";
    EXPECT_EQ(limit.allowedAt(QStringLiteral("203.0.113.1"), now), now) << "an address without failures waits for nobody";
    EXPECT_EQ(limit.rememberedAddresses(), RemoteControlFailureLimit::kInAll.freeFailures + 6);
}

} // namespace
} // namespace kelvra::test
